/*
 * Splits a path's text at its separators in one pass, without consulting the file system, and
 * compares paths by the resulting lists. The parts are views, so the path must outlive them.
 */
#include "core/helper/path_components.h"

namespace quendral::helper {

std::vector<std::string_view> path_components(const std::filesystem::path& path) {
  const std::string_view text = path.native();
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  if (!text.empty() && text[0] == '/') {
    parts.push_back(text.substr(0, 1));
    i = 1;
  }
  while (i < text.size()) {
    std::size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    // Empty where two separators meet, as in "/a//b", and then dropped below.
    const std::string_view name = text.substr(i, end - i);
    // A leading "." of a relative path is kept: "./a" is not "a".
    if (!name.empty() && (name != "." || (i == 0 && parts.empty()))) parts.push_back(name);
    i = end + 1;
  }
  return parts;
}

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) == path_components(b);
}

}  // namespace quendral::helper
