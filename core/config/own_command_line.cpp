#include "core/config/own_command_line.h"

#include <filesystem>
#include <optional>

#include "core/base/utf8.h"
#include "core/platform/host_helpers.h"
#include "core/text/quoting.h"

namespace quendral {

std::string own_command_line(std::span<const std::string> arguments) {
  const std::optional<std::filesystem::path> appimage = running_appimage();
  std::string line = shell_quote(appimage ? to_valid_utf8(appimage->native()) : std::string("quendral"));
  for (const std::string& argument : arguments) line += " " + shell_quote(argument);
  return line;
}

}  // namespace quendral
