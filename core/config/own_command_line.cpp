#include "core/config/own_command_line.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/base/utf8.h"
#include "core/platform/find_program.h"
#include "core/platform/host_helpers.h"
#include "core/text/quoting.h"

namespace quendral {

namespace {

// "quendral" when that word, looked up on PATH, is this very program; else
// the program's own path, so that what runs again is never another
// installed version, or nothing when the program was started from a build.
std::string program_word() {
  if (const std::optional<std::filesystem::path> appimage = running_appimage())
    return to_valid_utf8(appimage->native());
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "quendral";
  if (const std::optional<std::filesystem::path> found = find_program("quendral"))
    if (std::filesystem::equivalent(*found, self, ec)) return "quendral";
  return to_valid_utf8(self.native());
}

}  // namespace

std::string own_command_line(std::span<const std::string> arguments) {
  std::string line = shell_quote(program_word());
  for (const std::string& argument : arguments) line += " " + shell_quote(argument);
  return line;
}

}  // namespace quendral
