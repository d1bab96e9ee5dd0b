/*
 * Splits a path at its slashes and refuses it whole at any "..", even one that earlier names would
 * cancel: "a/../b" gives none.
 */
#include "core/fs/contained_path.h"

namespace quendral {

std::optional<std::vector<std::string>> contained_path_parts(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // For "a/b" pos goes 0, 2, 4 and passes the size of 3.
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    pos = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

}  // namespace quendral
