#pragma once
// Reading `git status --porcelain=v2 --branch --show-stash -z` into a work
// tree's status: the branch header lines, and every changed, renamed,
// unmerged, untracked and ignored path with its state, rolled up into the
// folders above it (ignored paths are not rolled up).

#include <filesystem>
#include <string_view>

#include "core/vcs/records.h"

namespace quendral::vcs {

// The status of the work tree at `root` from the porcelain text; records it
// cannot read are skipped. `vcs` is left for the caller.
WorkTreeStatus parse_git_status(const std::filesystem::path& root, std::string_view text);

// Enters one path as the Mercurial status reports it: its count, then the
// path and its roll-up.
void record_path_with_stage(WorkTreeStatus& status, std::string_view relative, PathStateKind state, bool staged);

}  // namespace quendral::vcs
