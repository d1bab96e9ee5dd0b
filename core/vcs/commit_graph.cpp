#include "core/vcs/commit_graph.h"

#include <cstdint>

#include "core/platform/path_status.h"
#include "core/vcs/commit_row.h"
#include "core/vcs/git_command.h"
#include "core/vcs/git_revisions.h"
#include "core/vcs/guarded_pieces.h"
#include "core/vcs/same_path.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// What the rows of a finished (or first) part of the log become: the side
// only against the upstream, and for a file's history followed across
// renames a straight line of parents.
void settle_rows(std::vector<CommitRow>& rows, HistoryScope scope, bool follow, const std::string* next_id) {
  if (scope != HistoryScope::Upstream)
    for (CommitRow& row : rows) row.side = CommitSide::Neither;
  if (!follow) return;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].parents.clear();
    if (i + 1 < rows.size())
      rows[i].parents.push_back(rows[i + 1].id);
    else if (next_id)
      rows[i].parents.push_back(*next_id);
  }
}

// Where the folder a history is asked of lies in its repository.
enum class FolderPlace {
  Top,          // the top of its work tree: every commit of the branch is its history
  Below,        // below it, or in no work tree found: the commits that touch it
  InGitFolder,  // inside the repository's own git folder, which no commit holds
};

// The first of the folder and its parents that either holds ".git" (a
// folder, or the file of a linked work tree or a submodule) or is itself
// named ".git" decides.
FolderPlace place_of_folder(const fs::path& folder) {
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    if (at.filename() == ".git") return FolderPlace::InGitFolder;
    if (path_status(at / ".git")) return at == folder ? FolderPlace::Top : FolderPlace::Below;
    if (at == at.parent_path()) break;
  }
  return FolderPlace::Below;
}

}  // namespace

std::string history_pathspec(const HistoryLocation& location) {
  if (same_path(location.base, location.repo_dir)) return ".";
  fs::path name = location.base.filename();
  if (name.empty()) {
    // A trailing separator: the name before it.
    name = location.base.parent_path().filename();
  }
  const std::string text = name.string();
  if (text.empty() || text == "." || text == ".." || text == "/") return ".";
  return text;
}

Result<CommitList> git_commit_graph(const HistoryLocation& location, std::size_t limit, const RowsAhead* ahead,
                                    std::chrono::milliseconds time_limit) {
  return read_commit_graph(git_command_in_repo(location.repo_dir), location, limit, ahead, time_limit);
}

Result<CommitList> read_commit_graph(const ProcessCommand& git, const HistoryLocation& location, std::size_t limit,
                                     const RowsAhead* ahead, std::chrono::milliseconds time_limit) {
  const std::string spec = history_pathspec(location);
  const bool follow = spec != "." && location.scope == HistoryScope::Branch;
  // Run inside the git folder, git takes a path as one of the work tree's
  // top: the hooks folder's "history" would be every commit of the branch.
  const FolderPlace place = place_of_folder(location.repo_dir);
  if (place == FolderPlace::InGitFolder) return CommitList{};
  const bool whole_tree = spec == "." && place == FolderPlace::Top;
  if (location.scope == HistoryScope::Upstream && !git_resolve_rev(location.repo_dir, "@{upstream}"))
    return Error::message("history.no_upstream");

  ProcessCommand command = git;
  for (const char* a : {"log", "-z", "--format=%H%x1f%at%x1f%an%x1f%P%x1f%D%x1f%m%x1f%s", "--date-order", "-n"})
    command.arg(a);
  command.arg(std::to_string(limit < SIZE_MAX ? limit + 1 : limit));
  command.arg(follow ? "--follow" : "--parents");
  switch (location.scope) {
    case HistoryScope::Branch:
      command.arg("HEAD");
      break;
    case HistoryScope::All:
      command.arg("HEAD").arg("--branches").arg("--remotes");
      break;
    case HistoryScope::Upstream:
      command.arg("--left-right").arg("HEAD...@{upstream}");
      break;
  }
  // The whole work tree needs no path: "." there would limit nothing, yet it
  // hides the branch's commits that change no file and the sides of merges
  // that brought nothing, rewrites the parents around them, and with the
  // date order and parents makes git walk far ahead before its first row.
  // Below the top "." is the folder, and limits the log to its commits.
  command.arg("--");
  if (!whole_tree) command.arg(spec);
  // Into a pipe git writes every commit on its own, and the reader wakes for
  // each: thousands of writes and wake-ups where a few dozen full buffers
  // do. Without a path every commit is a row, so buffering delays no row
  // beyond its neighbours; a path's rows can lie far apart and are written
  // as they are found.
  if (whole_tree) command.set_env("GIT_FLUSH", "0");

  CommitList list;
  bool sent = ahead == nullptr || !ahead->send || ahead->count == 0;
  // A followed file's first rows need the row after them for their parent.
  const std::size_t wanted_ahead = ahead ? ahead->count + (follow ? 1 : 0) : 0;
  Result<bool> read = read_guarded_pieces(std::move(command), time_limit, [&](std::string_view piece) {
    std::optional<CommitRow> row = parse_graph_record(piece);
    if (!row) return;
    list.rows.push_back(std::move(*row));
    if (!sent && list.rows.size() == wanted_ahead && wanted_ahead <= limit) {
      std::vector<CommitRow> first(list.rows.begin(), list.rows.begin() + static_cast<std::ptrdiff_t>(ahead->count));
      settle_rows(first, location.scope, follow, follow ? &list.rows.back().id : nullptr);
      ahead->send(first);
      sent = true;
    }
  });
  if (!read) return std::move(read).error();
  const bool timed_out = *read;

  if (list.rows.empty() && !timed_out) {
    ProcessCommand head = git;
    head.arg("rev-parse").arg("--verify").arg("-q").arg("HEAD");
    Result<std::string> resolved = checked_output(head);
    if (!resolved) return std::move(resolved).error();
    return list;
  }
  list.truncated = timed_out || list.rows.size() > limit;
  if (list.rows.size() > limit) list.rows.resize(limit);
  settle_rows(list.rows, location.scope, follow, nullptr);
  return list;
}

}  // namespace quendral::vcs
