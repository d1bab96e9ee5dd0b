#pragma once
// The Subversion backend. The status comes from the working copy itself;
// the history, the files and changes of a revision and copying out come
// from the server through svn, and only after the user's yes for that
// server (server_gate.h). Branches live on the server and are refused.
// Revisions are named "r" and their number.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/vcs/svn_xml.h"
#include "core/vcs/vcs.h"

namespace quendral::vcs {

class SvnBackend final : public Vcs {
 public:
  std::string_view name() const override { return "svn"; }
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

const SvnBackend& svn_backend();

// The nearest folder, `folder` first, holding .svn/wc.db as a regular file
// (links followed).
std::optional<std::filesystem::path> find_svn_root(const std::filesystem::path& folder);

// "r" and an unsigned number ("+" allowed); else "vcs.no_commit".
Result<std::uint64_t> parse_svn_revision(std::string_view rev);

// Letters, digits, "-", ".", "/", "_" and "~" kept, every other byte "%XX".
std::string url_path_escape(std::string_view text);

// The repository item a working-copy path stands for.
struct SvnTarget {
  std::string root_url;
  std::string item_url;
  std::uint64_t base_rev = 0;
};
Result<SvnTarget> svn_target_of(const std::filesystem::path& path);

// The URL, with its peg revision, of `below` inside `path` as it was at
// `revision` (renames and copies followed by the server). A failed lookup
// falls back to the working copy's own URL and is asked again next time.
Result<std::string> svn_url_at(const std::filesystem::path& path, std::uint64_t revision, const std::string& below);

}  // namespace quendral::vcs
