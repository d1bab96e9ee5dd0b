#include "core/base/touched_paths.h"

namespace quendral {

std::string path_with_single_separators(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

TouchedPaths::TouchedPaths(const std::vector<std::filesystem::path>& paths) {
  folders_.reserve(paths.size() + 16);
  for (const std::filesystem::path& path : paths) {
    std::string at = path_with_single_separators(path.native());
    if (at.empty()) continue;
    // The items of one job mostly share their folder: the folders above
    // a path already kept are kept already.
    while (folders_.insert(at).second) {
      const std::size_t cut = at.rfind('/');
      if (cut == std::string::npos || at.size() == 1) break;
      at.resize(cut == 0 ? 1 : cut);
    }
  }
}

bool TouchedPaths::at_or_above(std::string_view text) const {
  // Most paths are written so already.
  const bool single = text.find("//") == std::string_view::npos && (text.size() < 2 || text.back() != '/');
  if (single) return folders_.find(text) != folders_.end();
  return folders_.find(path_with_single_separators(text)) != folders_.end();
}

}  // namespace quendral
