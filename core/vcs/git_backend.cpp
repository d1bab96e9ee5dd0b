/*
 * Answers the Vcs interface for git by handing operations to free functions that do the work, so a
 * caller can hold a Vcs reference without knowing which tool is behind it. The class keeps no
 * state: repository, revision and path arrive with the call, which is why one constant instance
 * can be shared. Three methods do other than forward: commits builds a location first, copy_out
 * drops an argument, and refused_change answers without calling git.
 */
#include "core/vcs/git_backend.h"

#include "core/vcs/commit_graph.h"
#include "core/vcs/git_branches.h"
#include "core/vcs/git_copy_out.h"
#include "core/vcs/git_path_history.h"
#include "core/vcs/git_revisions.h"
#include "core/vcs/git_status.h"
#include "core/vcs/git_tree.h"
#include "core/vcs/log_records.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

// The instance is built on the first call, which C++ makes safe between threads, and the reference
// stays good until the program's static objects are destroyed.
const GitBackend& git_backend() {
  static const GitBackend backend;
  return backend;
}

Error read_only_refusal() { return Error::message("vcs.jj_read_only"); }

std::optional<WorkTreeStatus> GitBackend::status(const fs::path& folder) const { return git_status(folder); }

// `path` is relative to `repo`. "src/a.c" gives the base repo/src/a.c, while "." gives the
// repository itself, not a path ending in a "." component. The other fields of the location keep
// their defaults.
Result<CommitList> GitBackend::commits(const fs::path& repo, const std::string& path, std::size_t limit) const {
  HistoryLocation location;
  location.base = path == "." ? repo : repo / path;
  location.repo_dir = repo;
  return git_commit_graph(location, limit);
}

Result<std::vector<BranchRow>> GitBackend::branches(const fs::path& repo) const { return git_branches(repo); }

Result<std::string> GitBackend::switch_branch(const fs::path& folder, const std::string& entry) const {
  return git_switch_branch(folder, entry);
}

// The new name comes before the entry to start from; both are strings, so swapped arguments would
// still compile.
Result<std::string> GitBackend::create_branch(const fs::path& folder, const std::string& new_name,
                                              const std::string& entry) const {
  return git_create_branch(folder, new_name, entry);
}

Status GitBackend::refused_change() const { return read_only_refusal(); }

Result<CommitRow> GitBackend::commit_info(const fs::path& repo, const std::string& rev) const {
  return git_commit_info(repo, rev);
}

Result<std::vector<TreeEntry>> GitBackend::list_tree(const fs::path& repo, const std::string& rev,
                                                     const std::string& folder) const {
  return git_ls_tree(repo, rev, folder);
}

Result<FileBytes> GitBackend::read_file_at(const fs::path& repo, const std::string& rev, const std::string& path,
                                           std::uint64_t cap) const {
  return git_cat_blob(repo, rev, path, cap);
}

Result<CommitDiff> GitBackend::commit_diff(const fs::path& repo, const std::string& rev,
                                           const std::string& path) const {
  return git_commit_diff(repo, rev, path);
}

// The last parameter has no name because git_copy_out takes no budget: the size of the copy is not
// limited here.
Status GitBackend::copy_out(const HistoryLocation& location, const std::string& rev, const fs::path& destination,
                            std::uint64_t) const {
  return git_copy_out(location, rev, destination);
}

std::optional<std::string> GitBackend::resolve_rev(const fs::path& repo, const std::string& rev) const {
  return git_resolve_rev(repo, rev);
}

// Swapping the two revisions compiles too, and asks the opposite question.
bool GitBackend::is_ancestor(const fs::path& repo, const std::string& ancestor, const std::string& descendant) const {
  return git_is_ancestor(repo, ancestor, descendant);
}

Result<PathHistory> GitBackend::path_history(const fs::path& repo, const std::string& rev,
                                             const std::string& folder) const {
  return git_path_history(repo, rev, folder);
}

Result<std::vector<LogRecord>> GitBackend::commit_messages(const fs::path& repo, const std::string& rev,
                                                           const std::optional<std::string>& since,
                                                           std::size_t limit) const {
  return git_commit_messages(repo, rev, since, limit);
}

}  // namespace quendral::vcs
