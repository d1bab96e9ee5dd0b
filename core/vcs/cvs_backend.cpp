/*
 * Answers questions about a CVS working copy from its parsed log and fetches file contents and
 * diffs by running cvs. The usual path is to get the log, find the commit by id prefix, work out
 * which revision each file had then, and run cvs for the revisions wanted. The helpers return
 * pointers into the log, so a caller must hold the log's shared pointer for as long as it uses
 * them. Branch operations return the on-server error, and a few questions are handed on to the git
 * backend.
 */
#include "core/vcs/cvs_backend.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <unordered_map>

#include "core/base/utf8.h"
#include "core/platform/host_command.h"
#include "core/vcs/cvs_server.h"
#include "core/vcs/cvs_status.h"
#include "core/vcs/git_backend.h"
#include "core/vcs/safe_repo_path.h"
#include "core/vcs/server_copy.h"
#include "core/vcs/server_gate.h"
#include "core/vcs/server_names.h"
#include "core/vcs/server_run.h"
#include "core/vcs/svn_xml.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// Bounds of one commit diff: 200 files, 2 MiB of text, 1 MiB read for a file without an earlier
// revision, and 30 seconds. Reaching one of them shortens the diff and marks it as cut instead of
// failing.
constexpr std::size_t kCvsDiffFiles = 200;
constexpr std::uint64_t kCvsDiffCap = 2u << 20;
constexpr std::uint64_t kCvsNewFileCap = 1u << 20;
constexpr std::chrono::seconds kCvsDiffTime{30};

Error cvs_on_server() { return on_server_error(ServerSystem::Cvs); }

// stat follows symbolic links, so a link to a regular file counts; a failed stat counts as no
// entries.
bool holds_entries(const fs::path& folder) {
  struct stat st {};
  return ::stat((folder / "CVS" / "Entries").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_trunk_or_vendor(std::string_view revision) {
  return std::count(revision.begin(), revision.end(), '.') == 1 || revision.rfind("1.1.1.", 0) == 0;
}

// An empty path covers every file. Otherwise the match must end at a slash: "src" covers "src" and
// "src/a.c" but not "src2/a.c".
bool under_path(std::string_view file, std::string_view path) {
  return path.empty() || file == path ||
         (file.size() > path.size() && file.compare(0, path.size(), path) == 0 && file[path.size()] == '/');
}

// Prints one revision of a file to standard output (-p), so the file in the working copy is left
// as it is. -f keeps cvs from reading the user's .cvsrc, whose options could change the output,
// and "--" keeps a file name that begins with a dash from being read as an option. The error of
// allowed_cvs_root is passed on before a command is built.
Result<ProcessCommand> cvs_update_command(const fs::path& working_copy, const CvsRevision& revision) {
  Result<std::string> root = allowed_cvs_root(working_copy);
  if (!root) return std::move(root).error();
  ProcessCommand command = host_command("cvs");
  command.cwd = working_copy;
  for (const char* a : {"-f", "-Q", "-d"}) command.arg(a);
  command.arg(*root).arg("update").arg("-p").arg("-r").arg(revision.revision).arg("--").arg(revision.file);
  return command;
}

// The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": a final
// newline adds no empty line, and a "\r" is removed only in front of a newline.
std::vector<std::string_view> diff_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

}  // namespace

const CvsBackend& cvs_backend() {
  static const CvsBackend backend;
  return backend;
}

// Climbs in two steps: first to the nearest folder with entries, then on for as long as the parent
// has them too. With entries in /w and /w/a, the folder /w/a/b gives /w. A gap ends the second
// climb, so a separate working copy further up is not taken.
std::optional<fs::path> find_cvs_top(const fs::path& folder) {
  fs::path at = folder;
  while (!holds_entries(at)) {
    // The filesystem root has no relative part and a bare relative name has an empty parent; both
    // end the climb.
    fs::path up = at.has_relative_path() ? at.parent_path() : fs::path();
    if (up.empty() || up == at) return std::nullopt;
    at = std::move(up);
  }
  while (true) {
    fs::path up = at.has_relative_path() ? at.parent_path() : fs::path();
    if (up.empty() || up == at || !holds_entries(up)) return at;
    at = std::move(up);
  }
}

Result<const CvsCommit*> find_cvs_commit(const CvsLog& log, std::string_view rev) {
  // Every id starts with the empty string, so an empty `rev` is refused here rather than matching
  // the first commit.
  if (!rev.empty())
    for (const CvsCommit& commit : log.commits)
      if (commit.row.id.compare(0, rev.size(), rev) == 0 && commit.row.id.size() >= rev.size()) return &commit;
  return no_commit_error(rev);
}

Result<std::vector<const CvsRevision*>> cvs_files_at_commit(const CvsLog& log, std::string_view rev) {
  Result<const CvsCommit*> commit = find_cvs_commit(log, rev);
  if (!commit) return std::move(commit).error();
  // The keys are views of the file names held in `log`, and the result points into it as well.
  std::unordered_map<std::string_view, const CvsRevision*> chosen;
  // try_emplace keeps the first fitting revision of a file, so the choice depends on the order of
  // log.revisions. Revisions on branches other than the vendor branch are passed over.
  for (const CvsRevision& r : log.revisions)
    if (r.time <= (*commit)->row.time && is_trunk_or_vendor(r.revision)) chosen.try_emplace(r.file, &r);
  // The commit's own revisions replace what the time chose. This also brings in revisions on a
  // branch, which the loop above skips.
  for (std::size_t index : (*commit)->revisions) chosen[log.revisions[index].file] = &log.revisions[index];
  std::vector<const CvsRevision*> files;
  // Dead revisions are dropped only now: left out earlier, a removed file would come back with its
  // older, live revision.
  for (const auto& [file, r] : chosen)
    if (!r->dead && !has_unsafe_component(file, '/')) files.push_back(r);
  std::sort(files.begin(), files.end(), [](const CvsRevision* a, const CvsRevision* b) { return a->file < b->file; });
  return files;
}

std::optional<std::string> cvs_previous_revision(std::string_view revision) {
  const std::size_t dot = revision.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::uint64_t n = 0;
  if (!parse_unsigned_decimal(revision.substr(dot + 1), n) || n == 0) return std::nullopt;
  const std::string_view head = revision.substr(0, dot);
  if (n >= 2) return std::string(head) + "." + std::to_string(n - 1);
  const std::size_t inner = head.rfind('.');
  if (inner == std::string_view::npos) return std::nullopt;
  return std::string(head.substr(0, inner));
}

std::optional<WorkTreeStatus> CvsBackend::status(const fs::path& folder) const {
  const std::optional<fs::path> top = find_cvs_top(folder);
  if (!top) return std::nullopt;
  return cvs_status(*top);
}

// Reads the log anew through cvs_log, which also replaces the remembered copy, so later calls that
// use cvs_history see the commits listed here.
Result<CommitList> CvsBackend::commits(const fs::path& repo, const std::string& path, std::size_t limit) const {
  Result<CvsLogRead> read = cvs_log(repo);
  if (!read) return std::move(read).error();
  const CvsLog& log = *read->log;
  CommitList list;
  for (const CvsCommit& commit : log.commits) {
    // A commit is listed when at least one of its revisions is under the path; "." takes them all.
    const bool touches = std::any_of(commit.revisions.begin(), commit.revisions.end(), [&](std::size_t r) {
      return path == "." || under_path(log.revisions[r].file, path);
    });
    if (touches) list.rows.push_back(commit.row);
  }
  // Set before the rows are shortened, while the surplus can still be seen: 101 matches with a
  // limit of 100 are truncated, exactly 100 are not unless the log itself was cut.
  list.truncated = read->cut || list.rows.size() > limit;
  if (list.rows.size() > limit) list.rows.resize(limit);
  return list;
}

Result<std::vector<BranchRow>> CvsBackend::branches(const fs::path&) const { return cvs_on_server(); }
Result<std::string> CvsBackend::switch_branch(const fs::path&, const std::string&) const { return cvs_on_server(); }
Result<std::string> CvsBackend::create_branch(const fs::path&, const std::string&, const std::string&) const {
  return cvs_on_server();
}
Status CvsBackend::refused_change() const { return cvs_on_server(); }

Result<CommitRow> CvsBackend::commit_info(const fs::path& repo, const std::string& rev) const {
  Result<std::shared_ptr<const CvsLog>> log = cvs_history(repo);
  if (!log) return std::move(log).error();
  Result<const CvsCommit*> commit = find_cvs_commit(**log, rev);
  if (!commit) return std::move(commit).error();
  return (*commit)->row;
}

Result<std::vector<TreeEntry>> CvsBackend::list_tree(const fs::path& repo, const std::string& rev,
                                                     const std::string& folder) const {
  Result<std::shared_ptr<const CvsLog>> log = cvs_history(repo);
  if (!log) return std::move(log).error();
  Result<std::vector<const CvsRevision*>> files = cvs_files_at_commit(**log, rev);
  if (!files) return std::move(files).error();
  const std::string prefix = folder.empty() ? std::string() : folder + "/";
  // The map merges the files of one subfolder into a single entry and sorts by name. For the
  // folder "src", "src/a.c" gives the blob "a.c", while "src/lib/x.c" and "src/lib/y.c" together
  // give the tree "lib". A folder without files gives an empty list, not an error.
  std::map<std::string, std::string_view> entries;
  for (const CvsRevision* r : *files) {
    if (r->file.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view rest = std::string_view(r->file).substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) entries[std::string(rest)] = "blob";
    else entries[std::string(rest.substr(0, slash))] = "tree";
  }
  std::vector<TreeEntry> out;
  for (auto& [name, kind] : entries) out.push_back(TreeEntry{name, kind, 0});
  return out;
}

Result<FileBytes> CvsBackend::read_file_at(const fs::path& repo, const std::string& rev, const std::string& path,
                                           std::uint64_t cap) const {
  Result<std::shared_ptr<const CvsLog>> log = cvs_history(repo);
  if (!log) return std::move(log).error();
  Result<std::vector<const CvsRevision*>> files = cvs_files_at_commit(**log, rev);
  if (!files) return std::move(files).error();
  // Only a path found among the commit's files reaches cvs, so a file removed by then ends in the
  // not-in-commit error.
  const auto file = std::find_if(files->begin(), files->end(), [&](const CvsRevision* r) { return r->file == path; });
  if (file == files->end()) return not_in_commit_error(path, rev);
  Result<ProcessCommand> command = cvs_update_command(repo, **file);
  if (!command) return std::move(command).error();
  Result<ServerOutput> output = run_server_output_strict(std::move(*command), cap);
  if (!output) return std::move(output).error();
  return FileBytes{std::move(output->bytes), output->cut};
}

Result<CommitDiff> CvsBackend::commit_diff(const fs::path& repo, const std::string& rev,
                                           const std::string& path) const {
  Result<std::shared_ptr<const CvsLog>> history = cvs_history(repo);
  if (!history) return std::move(history).error();
  Result<std::string> root = allowed_cvs_root(repo);
  if (!root) return std::move(root).error();
  const CvsLog& log = **history;
  Result<const CvsCommit*> commit = find_cvs_commit(log, rev);
  if (!commit) return std::move(commit).error();
  std::vector<const CvsRevision*> files;
  for (std::size_t index : (*commit)->revisions) {
    const CvsRevision& r = log.revisions[index];
    if (!has_unsafe_component(r.file, '/') && under_path(r.file, path)) files.push_back(&r);
  }
  // Sorted before the limit is applied, so the files kept are the first 200 by path.
  std::sort(files.begin(), files.end(), [](const CvsRevision* a, const CvsRevision* b) { return a->file < b->file; });

  const auto deadline = std::chrono::steady_clock::now() + kCvsDiffTime;
  bool cut = files.size() > kCvsDiffFiles;
  if (cut) files.resize(kCvsDiffFiles);
  std::string text;
  for (const CvsRevision* r : files) {
    // The limits are checked before each file. The size check also keeps the subtraction below
    // from wrapping, since the added headers and plus signs can carry the text past the cap.
    if (text.size() >= kCvsDiffCap || std::chrono::steady_clock::now() >= deadline) {
      cut = true;
      break;
    }
    const std::uint64_t left = kCvsDiffCap - text.size();
    if (std::optional<std::string> previous = cvs_previous_revision(r->revision)) {
      ProcessCommand command = host_command("cvs");
      command.cwd = repo;
      for (const char* a : {"-f", "-Q", "-d"}) command.arg(a);
      // -N treats a missing side as an empty file, so a removal shows as deleted lines. cvs diff
      // exits with 1 when it finds differences, so that status alone is no failure.
      command.arg(*root).arg("diff").arg("-N").arg("-u").arg("-r").arg(*previous).arg("-r").arg(r->revision);
      command.arg("--").arg(r->file);
      Result<ServerOutput> output = run_server_output(std::move(command), left);
      if (!output) return std::move(output).error();
      text += output->bytes;
      cut = cut || output->cut;
      continue;
    }
    Result<ProcessCommand> command = cvs_update_command(repo, *r);
    if (!command) return std::move(command).error();
    Result<ServerOutput> output = run_server_output_strict(std::move(*command), std::min(left, kCvsNewFileCap));
    if (!output) return std::move(output).error();
    // A first revision has nothing to compare with, so its diff is written by hand from the
    // contents: "a\nb\n" becomes the hunk "@@ -0,0 +1,2 @@" with "+a" and "+b". `decoded` must
    // stay alive while `lines` is used.
    const std::string decoded = to_valid_utf8(output->bytes);
    const std::vector<std::string_view> lines = diff_lines(decoded);
    text += "Index: " + r->file + "\n--- /dev/null\n+++ " + r->file + "\t" + r->revision + "\n@@ -0,0 +1," +
            std::to_string(lines.size()) + " @@\n";
    for (std::string_view line : lines) text.append("+").append(line).append("\n");
  }
  return mark_diff_cut(std::move(text), cut);
}

Status CvsBackend::copy_out(const HistoryLocation& location, const std::string& rev, const fs::path& destination,
                            std::uint64_t budget) const {
  Result<std::shared_ptr<const CvsLog>> history = cvs_history(location.repo_dir);
  if (!history) return std::move(history).error();
  Result<const CvsCommit*> commit = find_cvs_commit(**history, rev);
  if (!commit) return std::move(commit).error();
  Result<std::vector<const CvsRevision*>> files = cvs_files_at_commit(**history, rev);
  if (!files) return std::move(files).error();
  const std::string& inner = location.inner;
  // Pairs each file with its path below `inner`. With "src", "src/a.c" becomes "a.c" and
  // "src2/a.c" is skipped; when `inner` is itself a file, the path is empty.
  std::vector<std::pair<std::string, const CvsRevision*>> pairs;
  for (const CvsRevision* r : *files) {
    std::string relative;
    if (inner.empty()) relative = r->file;
    else if (r->file == inner) relative.clear();
    else if (r->file.size() > inner.size() && r->file.compare(0, inner.size(), inner) == 0 && r->file[inner.size()] == '/')
      relative = r->file.substr(inner.size() + 1);
    else continue;
    if (is_safe_repo_path(relative)) pairs.emplace_back(std::move(relative), r);
  }
  if (pairs.empty()) return not_in_commit_error(inner, rev);
  ServerCopy copy(destination, (*commit)->row.time, budget);
  for (const auto& [relative, r] : pairs) {
    // Appending an empty path would add a trailing slash and so name a folder; a single file is
    // written to the destination itself.
    const fs::path target = relative.empty() ? destination : destination / relative;
    Result<ProcessCommand> command = cvs_update_command(location.repo_dir, *r);
    if (!command) return std::move(command).error();
    if (Status written = copy.write_file(target, std::move(*command), r->file); !written) return written;
  }
  // Reached only when every file was written; the first failure returns before it.
  copy.finish();
  return {};
}

std::optional<std::string> CvsBackend::resolve_rev(const fs::path& repo, const std::string& rev) const {
  return git_backend().resolve_rev(repo, rev);
}
bool CvsBackend::is_ancestor(const fs::path& repo, const std::string& ancestor, const std::string& descendant) const {
  return git_backend().is_ancestor(repo, ancestor, descendant);
}
Result<PathHistory> CvsBackend::path_history(const fs::path& repo, const std::string& rev,
                                             const std::string& folder) const {
  return git_backend().path_history(repo, rev, folder);
}
Result<std::vector<LogRecord>> CvsBackend::commit_messages(const fs::path& repo, const std::string& rev,
                                                           const std::optional<std::string>& since,
                                                           std::size_t limit) const {
  return git_backend().commit_messages(repo, rev, since, limit);
}

}  // namespace quendral::vcs
