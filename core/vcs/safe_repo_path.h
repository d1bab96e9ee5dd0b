#pragma once
// Whether a path that comes out of a repository may be used below a folder
// on disk: it must stay below that folder and must not name a repository's
// own folder.

#include <string_view>

namespace quendral::vcs {

// Relative, without "." or ".." pieces and without backslashes, and no
// piece is ".git", ".hg", ".jj" or "git~1" (ASCII letters in any case, also
// with trailing dots and spaces). The empty path is safe.
bool is_safe_repo_path(std::string_view path);

// git's own, narrower rule for its copies: as above, but backslashes and
// the names ".hg" and ".jj" are allowed.
bool is_safe_git_copy_path(std::string_view path);

}  // namespace quendral::vcs
