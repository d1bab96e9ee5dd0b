#pragma once
// The pieces of a slash-separated path between its slashes, empty ones
// left out: "a", "b" of "/a//b/".

#include <string>
#include <string_view>
#include <vector>

namespace quendral {

inline std::vector<std::string_view> path_pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) pieces.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return pieces;
}

// The last piece of a path ("b" of "/a/b/"), or the path itself when it has
// none: the name a member of it comes out under.
inline std::string_view last_path_piece(std::string_view path) {
  const std::vector<std::string_view> pieces = path_pieces(path);
  return pieces.empty() ? path : pieces.back();
}

// The last piece of each path, in their order.
inline std::vector<std::string> last_path_pieces(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& path : paths) names.emplace_back(last_path_piece(path));
  return names;
}

}  // namespace quendral
