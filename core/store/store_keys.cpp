/*
 * Turns paths into the form the store looks them up by, and folders into pairs of bounds around
 * what lies below them.
 */
#include "core/store/store_keys.h"

#include "core/base/utf8.h"

namespace quendral {

std::optional<std::string> store_path_key(std::string_view path) {
  if (!is_valid_utf8(path)) return std::nullopt;
  const bool absolute = !path.empty() && path.front() == '/';
  std::string key = absolute ? "/" : "";
  bool first = true;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    // A leading "." stays only in a relative path: "./a//b/./c/" becomes "./a/b/c", while "/./a"
    // becomes "/a".
    if (part == "." && !(first && !absolute)) continue;
    if (!first) key += '/';
    key += part;
    first = false;
  }
  return key;
}

KeyRange path_range_keys(std::string_view folder) {
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  // For "/home/" the bounds are "/home/" and "/home0", which leaves "/home2" outside.
  return KeyRange{std::string(folder) + "/", std::string(folder) + "0"};
}

std::vector<KeyRange> root_range_keys(const std::vector<std::string>& folders) {
  std::vector<KeyRange> ranges;
  ranges.reserve(folders.size());
  for (const auto& folder : folders) ranges.push_back(path_range_keys(folder));
  return ranges;
}

}  // namespace quendral
