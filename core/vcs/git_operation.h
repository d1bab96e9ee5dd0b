#pragma once
// The operation a git work tree is in the middle of, told by the files git
// leaves in its git folder while it lasts.

#include <filesystem>
#include <optional>
#include <string_view>

namespace quendral::vcs {

// "rebase", "merge", "cherry_pick", "revert" or "bisect"; none when no
// operation is under way. A mailbox being applied is no rebase.
std::optional<std::string_view> git_operation_in_progress(const std::filesystem::path& git_dir);

}  // namespace quendral::vcs
