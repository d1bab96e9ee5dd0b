/*
 * Resolves typed text by swapping a leading "~" for the home folder and joining what is still
 * relative to the base.
 */
#include "core/fs/expand_tilde.h"

#include <optional>

#include "core/platform/program_folders.h"
#include "core/text/white_space.h"

namespace quendral {

std::filesystem::path expand_tilde(const std::filesystem::path& base, std::string_view typed) {
  std::string_view text = trim_white_space(typed);
  if (text.empty()) return base;

  std::filesystem::path result;
  if (text == "~" || (text.size() > 1 && text[0] == '~' && (text[1] == '/' || text[1] == '\\'))) {
    // All leading separators must go, because joining an absolute path would replace the home
    // folder: "~//etc" would become "/etc".
    std::string_view rest = text.substr(1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    auto home = home_dir();
    if (home) {
      result = rest.empty() ? *home : *home / std::string(rest);
    } else {
      result = std::string(rest);
    }
  } else {
    result = std::string(text);
  }
  if (result.is_absolute()) return result;
  // Joining an empty path would add a trailing slash.
  return result.empty() ? base : base / result;
}

}  // namespace quendral
