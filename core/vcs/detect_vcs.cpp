/*
 * Walks up to the nearest folder with a marker, then picks the system from the markers in that one
 * folder. Several systems may share a folder, so the order of the tests settles which wins: jj,
 * hg, git, svn, then cvs.
 */
#include "core/vcs/detect_vcs.h"

#include <sys/stat.h>

#include "core/vcs/cvs_backend.h"
#include "core/vcs/git_backend.h"
#include "core/vcs/svn_backend.h"
#include "core/vcs/hg_backend.h"
#include "core/vcs/jj_backend.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {


enum class Kind { Any, Folder, File };

// Whether `path` exists (links followed) and is of the kind asked for.
bool has(const fs::path& path, Kind kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  switch (kind) {
    case Kind::Folder:
      return S_ISDIR(st.st_mode);
    case Kind::File:
      return S_ISREG(st.st_mode);
    case Kind::Any:
      break;
  }
  return true;
}

}  // namespace

std::optional<fs::path> find_vcs_marker_folder(const fs::path& folder) {
  fs::path at = folder;
  while (true) {
    // ".git" may be of any kind because linked work trees and submodules have a file of that name
    // instead of a folder.
    if (has(at / ".jj", Kind::Folder) || has(at / ".git", Kind::Any) || has(at / ".hg", Kind::Folder) ||
        has(at / ".svn" / "wc.db", Kind::File) || has(at / "CVS" / "Entries", Kind::File))
      return at;
    // The textual parent; a path that has none (or is its own) ends the walk.
    fs::path up = at.has_relative_path() ? at.parent_path() : fs::path();
    if (up.empty() || up == at) return std::nullopt;
    at = std::move(up);
  }
}

std::optional<fs::path> find_jj_root(const fs::path& folder) {
  std::optional<fs::path> marker = find_vcs_marker_folder(folder);
  if (!marker || !has(*marker / ".jj", Kind::Folder)) return std::nullopt;
  // The preference counts only where both markers are present; a folder with ".jj" alone stays
  // with jj.
  if (has(*marker / ".git", Kind::Any) && prefer_git()) return std::nullopt;
  return marker;
}

std::optional<fs::path> find_hg_root(const fs::path& folder) {
  std::optional<fs::path> marker = find_vcs_marker_folder(folder);
  if (marker && has(*marker / ".hg", Kind::Folder) && !has(*marker / ".git", Kind::Any) &&
      !has(*marker / ".jj", Kind::Folder))
    return marker;
  return std::nullopt;
}

// With ".jj" and ".git" side by side and git preferred, both searches below come back empty and
// the ".git" test answers Git. Each search walks the file system again, so a marker may vanish in
// between; the last line covers that case.
VcsSystem detect_vcs_system(const fs::path& folder) {
  if (find_jj_root(folder)) return VcsSystem::Jj;
  if (find_hg_root(folder)) return VcsSystem::Hg;
  std::optional<fs::path> marker = find_vcs_marker_folder(folder);
  if (!marker || has(*marker / ".git", Kind::Any)) return VcsSystem::Git;
  if (has(*marker / ".svn" / "wc.db", Kind::File)) return VcsSystem::Svn;
  if (has(*marker / "CVS" / "Entries", Kind::File)) return VcsSystem::Cvs;
  return VcsSystem::Git;
}

const Vcs& detect_vcs(const fs::path& folder) {
  switch (detect_vcs_system(folder)) {
    case VcsSystem::Svn: return svn_backend();
    case VcsSystem::Cvs: return cvs_backend();
    case VcsSystem::Hg: return hg_backend();
    case VcsSystem::Jj: return jj_backend();
    default: return git_backend();
  }
}

Hook<bool()> prefer_git_hook("vcs.prefer_git");

bool prefer_git() {
  const auto prefer = prefer_git_hook.get();
  // The hook is fetched once and tested before the call, so an unset one gives false.
  return prefer && prefer();
}

}  // namespace quendral::vcs
