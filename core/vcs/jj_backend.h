#pragma once
// The Jujutsu backend. It only reads: jj runs with --ignore-working-copy
// and no signing program, for the working copy's state, the commit list,
// the bookmarks and the meaning of "HEAD"; everything else is read from the
// repository's git store. Without jj (or with a configuration jj would
// refuse to trust), git answers those four as well.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/process_command.h"
#include "core/vcs/jj_lines.h"
#include "core/vcs/vcs.h"

namespace quendral::vcs {

class JjBackend final : public Vcs {
 public:
  std::string_view name() const override { return "jj"; }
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

const JjBackend& jj_backend();

// "jj --ignore-working-copy --no-pager --color=never" with the three
// signing programs set empty, in `folder`, standard input on the null device.
ProcessCommand jj_command(const std::filesystem::path& folder);
// jj is installed and the repository's configuration may be read by it.
bool jj_usable(const std::filesystem::path& folder);

}  // namespace quendral::vcs
