#pragma once
// The one interface through which the program asks version control about a
// folder. detect_vcs (detect_vcs.h) gives the backend of the system that
// manages the folder; every backend is a stateless object shared by the
// whole process. Every operation blocks until it has an answer, so callers
// run them on background threads, never on the run loop.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/vcs/history_location.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

class Vcs {
 public:
  virtual ~Vcs() = default;

  // 0: "git", "hg", "jj", "svn" or "cvs".
  virtual std::string_view name() const = 0;
  // 1: absent when the folder is not in a work tree of this system, or the tool fails.
  virtual std::optional<WorkTreeStatus> status(const std::filesystem::path& folder) const = 0;
  // 2: `path` is "." for the whole repository, else one name in it.
  virtual Result<CommitList> commits(const std::filesystem::path& repo, const std::string& path,
                                     std::size_t limit) const = 0;
  // 3
  virtual Result<std::vector<BranchRow>> branches(const std::filesystem::path& repo) const = 0;
  // 4: `folder` is the branches place; the text is what the tool said.
  virtual Result<std::string> switch_branch(const std::filesystem::path& folder, const std::string& entry) const = 0;
  // 5
  virtual Result<std::string> create_branch(const std::filesystem::path& folder, const std::string& new_name,
                                            const std::string& entry) const = 0;
  // 6: refused by every backend.
  virtual Status refused_change() const = 0;
  // 7
  virtual Result<CommitRow> commit_info(const std::filesystem::path& repo, const std::string& rev) const = 0;
  // 8: `folder` inside the tree, "" for the top.
  virtual Result<std::vector<TreeEntry>> list_tree(const std::filesystem::path& repo, const std::string& rev,
                                                   const std::string& folder) const = 0;
  // 9
  virtual Result<FileBytes> read_file_at(const std::filesystem::path& repo, const std::string& rev,
                                         const std::string& path, std::uint64_t cap) const = 0;
  // 10
  virtual Result<CommitDiff> commit_diff(const std::filesystem::path& repo, const std::string& rev,
                                         const std::string& path) const = 0;
  // 11: `budget` bounds the bytes a copy fetched from a server may write.
  virtual Status copy_out(const HistoryLocation& location, const std::string& rev,
                          const std::filesystem::path& destination, std::uint64_t budget) const = 0;
  // 12: the full commit id.
  virtual std::optional<std::string> resolve_rev(const std::filesystem::path& repo, const std::string& rev) const = 0;
  // 13
  virtual bool is_ancestor(const std::filesystem::path& repo, const std::string& ancestor,
                           const std::string& descendant) const = 0;
  // 14: `folder` inside the tree, "" for the top.
  virtual Result<PathHistory> path_history(const std::filesystem::path& repo, const std::string& rev,
                                           const std::string& folder) const = 0;
  // 15: from `rev` back, leaving out `since` and what lies behind it.
  virtual Result<std::vector<LogRecord>> commit_messages(const std::filesystem::path& repo, const std::string& rev,
                                                         const std::optional<std::string>& since,
                                                         std::size_t limit) const = 0;
};

}  // namespace quendral::vcs
