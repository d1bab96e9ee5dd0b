#pragma once
// git's answers about the contents of one commit: the commit itself, the
// entries of a folder, the bytes of a file and the diff.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/vcs/object_records.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

// The diff of a commit is shown whole up to this size.
inline constexpr std::uint64_t kDiffCap = 2 * 1024 * 1024;

Result<CommitRow> git_commit_info(const std::filesystem::path& repo, const std::string& rev);
// The entries of `folder` ("" for the top) at `rev`, in git's order.
Result<std::vector<TreeEntry>> git_ls_tree(const std::filesystem::path& repo, const std::string& rev,
                                           const std::string& folder);
Result<FileBytes> git_cat_blob(const std::filesystem::path& repo, const std::string& rev, const std::string& path,
                               std::uint64_t cap);
// The commit's diff of `path` ("" for all of it), cut at kDiffCap with the
// "history.diff_cut" note.
Result<CommitDiff> git_commit_diff(const std::filesystem::path& repo, const std::string& rev, const std::string& path);

}  // namespace quendral::vcs
