/*
 * Declares the Vcs implementation for git, together with the shared instance of it and the error
 * that stands for a refused change. Callers reach the operations through the Vcs base, and the
 * definitions pass them on to the git functions.
 */
#pragma once
// The git backend: every operation runs git through git_command, with the
// repository's hooks, filters and optional locks switched off.

#include "core/vcs/vcs.h"

namespace quendral::vcs {

// There are no data members and the operations are const, so nothing carries over from one call to
// the next.
class GitBackend final : public Vcs {
 public:
  // switched_message and created_message choose their wording by a backend name: "hg" has its own
  // texts, and other names, this one included, get git's.
  std::string_view name() const override { return "git"; }
  std::optional<WorkTreeStatus> status(const std::filesystem::path& folder) const override;
  Result<CommitList> commits(const std::filesystem::path& repo, const std::string& path,
                             std::size_t limit) const override;
  Result<std::vector<BranchRow>> branches(const std::filesystem::path& repo) const override;
  // `folder` is the branches place and not the repository folder; the repository is worked out
  // from it, and another kind of folder is refused.
  Result<std::string> switch_branch(const std::filesystem::path& folder, const std::string& entry) const override;
  Result<std::string> create_branch(const std::filesystem::path& folder, const std::string& new_name,
                                    const std::string& entry) const override;
  Status refused_change() const override;
  Result<CommitRow> commit_info(const std::filesystem::path& repo, const std::string& rev) const override;
  Result<std::vector<TreeEntry>> list_tree(const std::filesystem::path& repo, const std::string& rev,
                                           const std::string& folder) const override;
  Result<FileBytes> read_file_at(const std::filesystem::path& repo, const std::string& rev, const std::string& path,
                                 std::uint64_t cap) const override;
  Result<CommitDiff> commit_diff(const std::filesystem::path& repo, const std::string& rev,
                                 const std::string& path) const override;
  Status copy_out(const HistoryLocation& location, const std::string& rev, const std::filesystem::path& destination,
                  std::uint64_t budget) const override;
  // This and is_ancestor have no room for an error in their return types, so a caller can't tell a
  // failed git run from a plain "no".
  std::optional<std::string> resolve_rev(const std::filesystem::path& repo, const std::string& rev) const override;
  bool is_ancestor(const std::filesystem::path& repo, const std::string& ancestor,
                   const std::string& descendant) const override;
  Result<PathHistory> path_history(const std::filesystem::path& repo, const std::string& rev,
                                   const std::string& folder) const override;
  Result<std::vector<LogRecord>> commit_messages(const std::filesystem::path& repo, const std::string& rev,
                                                 const std::optional<std::string>& since,
                                                 std::size_t limit) const override;
};

// The one shared instance.
const GitBackend& git_backend();

// The refusal of changes Quendral does not make to a repository.
Error read_only_refusal();

}  // namespace quendral::vcs
