/*
 * Pairs each entry of a folder with the newest commit that touched it, running two git commands
 * side by side. The listing runs on its own thread while the log is read here, and the first log
 * piece waits for the listing. The log then alternates between commit records and changed paths,
 * each path credited to the commit read before it. Reading stops once no entry is left without a
 * commit.
 */
#include "core/vcs/git_path_history.h"

#include "core/base/own_thread.h"
#include "core/base/utf8.h"
#include "core/vcs/guarded_pieces.h"
#include "core/vcs/commit_row.h"
#include "core/vcs/git_command.h"
#include "core/vcs/git_revisions.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {

namespace {

// The log looks this far back for entries that changed long ago.
constexpr int kPathHistoryLogCommits = 5000;

}  // namespace

Result<PathHistory> git_path_history(const std::filesystem::path& repo, const std::string& rev,
                                     const std::string& path) {
  if (!is_revision_argument(rev)) return bad_revision(rev);
  // The trailing slash makes ls-tree list what is inside the folder instead of the folder's own
  // entry.
  const std::string spec = path.empty() ? std::string(".") : path + "/";
  const std::string prefix = path.empty() ? std::string() : path + "/";
  ProcessCommand list = git_query_command(repo);
  list.arg("ls-tree").arg("-z").arg(rev).arg("--").arg(spec);
  // The entries are listed while the log starts; the log's first record
  // waits for them.
  std::future<Result<std::string>> listing = on_own_thread([list] { return checked_output(list); });
  std::optional<Result<std::string>> listed;
  PathHistory history;
  std::size_t open = 0;
  // The future can be read only once, so the result is kept in `listed` and later calls return
  // that.
  auto take_listing = [&]() -> const Result<std::string>& {
    if (listed) return *listed;
    listed = listing.get();
    if (!*listed) return *listed;
    std::string_view rest = **listed;
    while (!rest.empty()) {
      const std::size_t nul = rest.find('\0');
      const std::string record = to_valid_utf8(rest.substr(0, nul));
      rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
      const std::size_t tab = record.find('\t');
      if (tab == std::string::npos) continue;
      std::string_view name = std::string_view(record).substr(tab + 1);
      if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
      history.last_commits.emplace(std::string(name.substr(prefix.size())), std::nullopt);
    }
    // Counted from the map, not the records, so names that become equal after the UTF-8 repair
    // count once.
    open = history.last_commits.size();
    return *listed;
  };

  std::optional<CommitSummary> current;
  // The log names the changed paths from the trees alone: no file content is
  // read, so no filter of the repository's needs switching off.
  ProcessCommand log = git_query_command(repo);
  log.arg("log").arg("-z").arg("--name-only").arg("--relative").arg("--no-renames");
  log.arg("--format=%x1e%H%x1f%at%x1f%an%x1f%s").arg("-n").arg(std::to_string(kPathHistoryLogCommits));
  log.arg(rev).arg("--").arg(spec);
  Result<bool> ran_out = read_guarded_pieces_until(log, kLogLimit, [&](std::string_view piece) {
    // A failed listing or an empty folder stops the log at its first piece.
    if (!take_listing() || open == 0) return false;
    if (piece.starts_with('\x1e')) {
      std::optional<CommitRow> row = parse_commit_row(piece);
      current = row ? std::optional<CommitSummary>(commit_summary_of(*row)) : std::nullopt;
      return true;
    }
    std::string changed = to_valid_utf8(piece);
    // A path piece may begin with the newline git puts between header and names; a piece of
    // newlines alone becomes empty.
    changed.erase(0, std::min(changed.find_first_not_of('\n'), changed.size()));
    if (!std::string_view(changed).starts_with(prefix)) return true;
    std::string name = changed.substr(prefix.size());
    // A change deep down counts for the entry above it: with path "src", "src/net/a.cpp" gives
    // "net".
    name = name.substr(0, name.find('/'));
    auto at = history.last_commits.find(name);
    // The log runs from new to old, so the first commit to fill an entry stays; entries since
    // deleted are not in the map.
    if (current && at != history.last_commits.end() && !at->second) {
      at->second = current;
      --open;
    }
    return open > 0;
  });
  // A log without any piece never called this, so the names are collected here, and a listing
  // error goes before a log error.
  if (const Result<std::string>& names = take_listing(); !names) return names.error();
  if (history.last_commits.empty()) return history;
  if (!ran_out) return std::move(ran_out).error();
  // A log cut by the time limit still counts as complete when every entry had its commit by then.
  history.complete = open == 0 || !*ran_out;
  return history;
}

}  // namespace quendral::vcs
