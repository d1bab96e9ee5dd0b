/*
 * Builds the full path as text, stores the entry under it, then cuts that text back at each "/" to
 * reach the folders above. With the root "/w" and "a/b" it stores "/w/a/b", then "/w/a", and stops
 * at "/w".
 */
#include "core/vcs/roll_up.h"

#include <algorithm>

namespace quendral::vcs {

void enter_path(WorkTreeStatus& status, std::string_view relative, PathState entry, bool roll_up) {
  while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  if (relative.empty()) return;  // the top itself is never entered
  std::string root = status.root.string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string full = root;
  // The root "/" already ends in the separator, and a second one would give a different key.
  if (full.empty() || full.back() != '/') full += '/';
  full += relative;
  status.paths[full] = entry;
  if (!roll_up || root.empty()) return;

  // Ancestors, nearest first, while they lie strictly below the root.
  const std::string_view top = root;
  // This view points into `full`, which must not change while the loop runs.
  std::string_view folder = full;
  while (true) {
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string_view::npos || slash == 0) break;
    folder = folder.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);  // "a//b"
    // Sharing the root's leading text is not enough: "/work2" does not lie below "/work", so a "/"
    // must follow.
    const bool below = folder.size() > top.size() && folder.substr(0, top.size()) == top &&
                       (top.back() == '/' || folder[top.size()] == '/');
    if (!below) break;
    auto [it, added] = status.paths.try_emplace(std::string(folder), entry);
    if (!added) {
      it->second.state = std::max(it->second.state, entry.state);
      it->second.staged = it->second.staged || entry.staged;
    }
  }
}

}  // namespace quendral::vcs
