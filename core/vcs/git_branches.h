#pragma once
// A repository's branches, and the two changes the program ever makes to a
// repository: switching the work tree to a listed branch, and making a new
// branch. Both are refused where the repository defines content filters of
// its own, which the program never runs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/platform/process_command.h"
#include "core/vcs/branch_lines.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

// Local branches first, then remote ones, each in byte order of the names.
Result<std::vector<BranchRow>> git_branches(const std::filesystem::path& repo);


// `folder` is the branches place; `entry` the listed name of a branch.
// Gives the branch now current as its first line, then what git said.
Result<std::string> git_switch_branch(const std::filesystem::path& folder, const std::string& entry);
// From the listed branch `entry` when `folder` is the branches place and the
// entry is one, else from the current commit.
Result<std::string> git_create_branch(const std::filesystem::path& folder, const std::string& new_name,
                                      const std::string& entry);

// The branch a listed entry stands for, asked of the repository's backend.
Result<BranchRow> find_branch(const std::filesystem::path& repo, const std::string& entry);
// Refuses a repository whose own configuration defines content filters.
Status refuse_when_filters(const std::filesystem::path& repo);
// Runs git to its end: on success what it printed (standard output, then
// standard error), trimmed; on failure its standard error.
Result<std::string> run_git_for_message(const ProcessCommand& command);

// The repository behind a path into its places, else the path itself.
std::filesystem::path repo_folder_of_location(const std::filesystem::path& path);

// True when `folder` is a branches place itself (not a branch's files).
bool is_branch_list(const std::filesystem::path& folder);

// The switch the commands start, through the backend of the repository.
Result<std::string> switch_branch_via_backend(const std::filesystem::path& folder, const std::string& entry);

// What the status line says after a change, in the program's words: the
// branch now current ("Now on {name}") and, for git, how many changed files
// the switch kept; a new bookmark ("New bookmark {name}, active here"); a
// new git branch in git's own line, after the changed files it names.
Message switched_message(std::string_view backend, const std::string& entry, const std::string& said);
Message created_message(std::string_view backend, const std::string& new_name, const std::string& said);

}  // namespace quendral::vcs
