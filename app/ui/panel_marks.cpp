/*
 * Chooses the glyph and colour that mark a panel entry. vcs_state_of finds a path's state in the
 * status map, by the path itself or by a parent folder, and vcs_mark turns that state into a glyph
 * and a theme role; compare_mark does the same for a folder comparison. The style pointers
 * returned point into the theme passed in, so it has to outlive them.
 */
#include "app/ui/panel_marks.h"

#include <optional>

namespace quendral {

namespace {

bool within(std::string_view dir, std::string_view root) {
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (dir.substr(0, root.size()) != root) return false;
  // The character after the root must be a slash, so that "/a/bc" does not count as inside "/a/b".
  // The root "/" is a case of its own, as its slash is already part of the match.
  return dir.size() == root.size() || dir[root.size()] == '/' || root == "/";
}

}  // namespace

std::optional<vcs::PathStateKind> vcs_state_of(const std::unordered_map<std::string, vcs::PathState>& states,
                                              std::string_view root, std::string_view path) {
  if (auto it = states.find(std::string(path)); it != states.end()) return it->second.state;
  // Climb the parents, nearest first, while they lie within the work tree.
  std::string_view dir = path;
  for (;;) {
    const size_t slash = dir.find_last_of('/');
    if (slash == std::string_view::npos || slash == 0) break;
    dir = dir.substr(0, slash);
    if (!within(dir, root)) break;
    if (auto it = states.find(std::string(dir)); it != states.end()) {
      const vcs::PathStateKind kind = it->second.state;
      // A parent in another state does not end the climb: a file in a modified folder inside an
      // untracked one still shows as untracked.
      if (kind == vcs::PathStateKind::Untracked || kind == vcs::PathStateKind::Ignored) return kind;
    }
  }
  return std::nullopt;
}

std::pair<std::string, const Style*> vcs_mark(vcs::PathStateKind state, const Glyphs& g, const Theme& t) {
  using vcs::PathStateKind;
  switch (state) {
    case PathStateKind::Ignored: return {g.ignored, &t.git_ignored};
    case PathStateKind::Untracked: return {g.untracked, &t.git_untracked};
    case PathStateKind::Added: return {g.staged, &t.git_added};
    case PathStateKind::Renamed: return {g.renamed, &t.git_renamed};
    case PathStateKind::Deleted: return {g.deleted, &t.git_deleted};
    case PathStateKind::Modified: return {g.modified, &t.git_modified};
    case PathStateKind::Conflict: break;
  }
  // Conflict leaves the switch for this line, which also serves a value outside the listed ones.
  return {g.conflict, &t.git_conflict};
}

std::pair<std::string, const Style*> compare_mark(FolderEntryState state, unsigned side, const Theme& t) {
  const bool left = side == 0;
  switch (state) {
    case FolderEntryState::OnlyLeft:
      return left ? std::pair<std::string, const Style*>{"+", &t.git_added} : std::pair<std::string, const Style*>{"-", &t.git_ignored};
    case FolderEntryState::OnlyRight:
      return left ? std::pair<std::string, const Style*>{"-", &t.git_ignored} : std::pair<std::string, const Style*>{"+", &t.git_added};
    case FolderEntryState::NewerLeft:
      return left ? std::pair<std::string, const Style*>{">", &t.git_modified} : std::pair<std::string, const Style*>{"<", &t.git_renamed};
    case FolderEntryState::NewerRight:
      return left ? std::pair<std::string, const Style*>{"<", &t.git_renamed} : std::pair<std::string, const Style*>{">", &t.git_modified};
    case FolderEntryState::Different:
      return {"≠", &t.git_conflict};
    case FolderEntryState::Same:
      break;
  }
  return {"=", &t.git_ignored};
}

}  // namespace quendral
