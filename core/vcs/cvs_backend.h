#pragma once
// The CVS backend. The status comes from the working copy's own CVS files;
// everything historical comes from one "cvs log" of the working copy
// (cvs_log.h) and, for contents and diffs, from cvs itself, only after the
// user's yes for the working copy's server. Branches live on the server and
// are refused. A commit is named by its id or any prefix of it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/vcs/cvs_log.h"
#include "core/vcs/vcs.h"

namespace quendral::vcs {

class CvsBackend final : public Vcs {
 public:
  std::string_view name() const override { return "cvs"; }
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

const CvsBackend& cvs_backend();

// The top of the run of folders holding CVS/Entries that `folder` is in.
std::optional<std::filesystem::path> find_cvs_top(const std::filesystem::path& folder);

// The newest commit whose id starts with `rev`; "vcs.no_commit" otherwise.
Result<const CvsCommit*> find_cvs_commit(const CvsLog& log, std::string_view rev);

// The revision of every file as the working copy was at the commit, sorted
// by path; removed files and unsafe paths left out.
Result<std::vector<const CvsRevision*>> cvs_files_at_commit(const CvsLog& log, std::string_view rev);

// The revision before `revision` (1.5 gives 1.4, 1.2.2.1 gives 1.2), or
// nothing for a first revision.
std::optional<std::string> cvs_previous_revision(std::string_view revision);

}  // namespace quendral::vcs
