#pragma once
// The Mercurial backend: every answer comes from hg run through hg_command,
// with templates that fix its output; of the repository itself only a few
// small files under ".hg" are read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcs/hg_lines.h"
#include "core/vcs/vcs.h"

namespace quendral::vcs {

class HgBackend final : public Vcs {
 public:
  std::string_view name() const override { return "hg"; }
  std::optional<WorkTreeStatus> status(const std::filesystem::path& folder) const override;
  Result<CommitList> commits(const std::filesystem::path& repo, const std::string& path,
                             std::size_t limit) const override;
  Result<std::vector<BranchRow>> branches(const std::filesystem::path& repo) const override;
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
  std::optional<std::string> resolve_rev(const std::filesystem::path& repo, const std::string& rev) const override;
  bool is_ancestor(const std::filesystem::path& repo, const std::string& ancestor,
                   const std::string& descendant) const override;
  Result<PathHistory> path_history(const std::filesystem::path& repo, const std::string& rev,
                                   const std::string& folder) const override;
  Result<std::vector<LogRecord>> commit_messages(const std::filesystem::path& repo, const std::string& rev,
                                                 const std::optional<std::string>& since,
                                                 std::size_t limit) const override;
};

const HgBackend& hg_backend();

// The work tree's changes, head and operation; git's answer when hg is
// missing or too old.
std::optional<WorkTreeStatus> hg_status(const std::filesystem::path& folder);
// Bookmarks first, then the branches no bookmark shadows.
Result<std::vector<BranchRow>> hg_branches(const std::filesystem::path& folder);
Result<std::string> hg_switch_branch(const std::filesystem::path& folder, const std::string& entry);
Result<std::string> hg_create_branch(const std::filesystem::path& folder, const std::string& new_name,
                                     const std::string& entry);
// The refusal of a repository whose own hgrc or store asks for what the
// program never runs; none when it asks for nothing of the kind.
std::optional<Error> hg_repo_refusal(const std::filesystem::path& root);

// Helpers of the history side.
std::string repo_relative_path(const std::filesystem::path& top, const std::filesystem::path& folder,
                               std::string_view path);

}  // namespace quendral::vcs
