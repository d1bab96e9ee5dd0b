#include "core/index/path_components.h"

#include <algorithm>

namespace quendral {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') parts.push_back(path.substr(0, 1));
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  return parts;
}

bool same_path(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return path_components(a) == path_components(b);
}

bool path_lies_in(std::string_view path, std::string_view folder) {
  const auto p = path_components(path);
  const auto f = path_components(folder);
  return f.size() <= p.size() && std::equal(f.begin(), f.end(), p.begin());
}

}  // namespace quendral
