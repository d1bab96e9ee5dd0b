#pragma once
// Which version-control system manages a folder: the nearest folder, from
// the folder itself up to the top, that holds a marker (".jj", ".git",
// ".hg", ".svn/wc.db", "CVS/Entries") decides. Nothing is cached: each call
// looks at the file system again.

#include <filesystem>
#include <optional>

#include "core/base/hook.h"
#include "core/vcs/vcs.h"

namespace quendral::vcs {

enum class VcsSystem { Git, Hg, Jj, Svn, Cvs };

// The nearest folder with a marker, tested in the order above.
std::optional<std::filesystem::path> find_vcs_marker_folder(const std::filesystem::path& folder);
// That folder when it holds a ".jj" folder, unless it also holds ".git" and
// git is preferred.
std::optional<std::filesystem::path> find_jj_root(const std::filesystem::path& folder);
// That folder when it holds a ".hg" folder and neither ".git" nor a ".jj" folder.
std::optional<std::filesystem::path> find_hg_root(const std::filesystem::path& folder);

// The system that manages `folder`; git when none does.
VcsSystem detect_vcs_system(const std::filesystem::path& folder);

// The backend of the system that manages `folder`; never fails, git being
// the fall-back. Systems whose backend this build lacks are answered by git,
// which finds no work tree of its own there.
const Vcs& detect_vcs(const std::filesystem::path& folder);

// The hook "vcs.prefer_git": the `[git]` setting prefer_git as the program
// runs with it (a folder with both ".jj" and ".git" is shown through git),
// read by every detection on whatever thread asks; off while unset.
extern Hook<bool()> prefer_git_hook;
bool prefer_git();

}  // namespace quendral::vcs
