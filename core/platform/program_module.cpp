/*
 * Derives the lib folder from the running program's own path: "/usr/bin/quendral" leads to
 * "/usr/lib", its "quendral" subfolder first. If the link cannot be read, the list is empty.
 */
#include "core/platform/program_module.h"

#include <filesystem>
#include <system_error>

namespace quendral {

namespace fs = std::filesystem;

std::vector<std::string> program_module_files(std::string_view file_name) {
  std::vector<std::string> files;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return files;
  const fs::path lib = program.parent_path().parent_path() / "lib";
  for (const fs::path& file : {lib / "quendral" / file_name, lib / file_name})
    if (fs::exists(file, ec)) files.push_back(file.string());
  return files;
}

}  // namespace quendral
