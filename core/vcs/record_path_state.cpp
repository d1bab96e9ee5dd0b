/*
 * Counts one path under its state, stores it, then climbs its parent folders, stopping short of
 * the root, and raises their state where needed. The path is used as the key just as it comes, not
 * joined to the root, and entries created here are not marked staged.
 */
#include "core/vcs/record_path_state.h"

#include <algorithm>

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// Whether `path` lies strictly below `root`, component by component.
bool lies_below(const fs::path& path, const fs::path& root) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    // A root written "/w/" ends in an empty component that "/w/a" lacks, so it is left out of the
    // comparison.
    if (r->empty() && std::next(r) == root.end()) break;  // a trailing "/" of the root
    if (p == path.end() || *p != *r) return false;
  }
  return p != path.end();
}

}  // namespace

void record_path_state(WorkTreeStatus& status, fs::path path, PathStateKind state) {
  switch (state) {
    case PathStateKind::Untracked: ++status.untracked; break;
    case PathStateKind::Deleted: ++status.deleted; break;
    case PathStateKind::Modified: ++status.modified; break;
    case PathStateKind::Conflict: ++status.conflicts; break;
    case PathStateKind::Ignored: break;
    // Added and Renamed land here.
    default: ++status.staged; break;
  }
  status.paths[path.native()] = PathState{false, state};
  fs::path up = path.parent_path();
  while (!up.empty() && lies_below(up, status.root)) {
    auto [it, fresh] = status.paths.try_emplace(up.native(), PathState{false, state});
    // A folder at Modified (5) stays there when an Untracked (1) path comes in below it.
    if (!fresh) it->second.state = std::max(it->second.state, state);
    fs::path next = up.parent_path();
    if (next == up) break;
    up = std::move(next);
  }
}

}  // namespace quendral::vcs
