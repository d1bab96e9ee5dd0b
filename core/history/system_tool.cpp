/*
 * Finds a system program and runs it to completion, handing back its output as valid UTF-8. The
 * search turns to fixed folders only after the PATH has failed, and a failure at any step ends in
 * an empty result without a reason.
 */
#include "core/history/system_tool.h"

#include <sys/stat.h>

#include <limits>

#include "core/base/utf8.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"

namespace quendral::history {
namespace fs = std::filesystem;

std::optional<fs::path> find_system_program(std::string_view name, std::initializer_list<std::string_view> folders) {
  if (std::optional<fs::path> found = find_program(name)) return found;
  for (std::string_view folder : folders) {
    fs::path candidate = fs::path(folder) / name;
    // stat follows symbolic links, so a link to a regular file counts; a folder of that name is
    // passed over.
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> run_system_tool(std::string_view program, const std::vector<std::string>& args) {
  std::optional<fs::path> found = find_system_program(program, {"/usr/sbin", "/sbin", "/usr/bin"});
  if (!found) return std::nullopt;
  ProcessCommand command = host_command(found->string());
  for (const std::string& a : args) command.arg(a);
  Result<CapturedOutput> run =
      spawn_with_pipes(std::move(command), kSystemToolSeconds, std::numeric_limits<std::size_t>::max());
  // The first test covers a run that gave no result, the second a program that ended
  // unsuccessfully.
  if (!run || !run->success()) return std::nullopt;
  return to_valid_utf8(run->out);
}

}  // namespace quendral::history
