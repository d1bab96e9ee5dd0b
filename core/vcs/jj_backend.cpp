/*
 * Answers version-control questions for a Jujutsu repository by asking jj for what it knows better
 * than git and passing the rest on. Status, commit list, bookmarks and "HEAD" first ask jj_usable;
 * when it says no, git gives the answer. Otherwise jj_command builds the call, a template fixes
 * the shape of the output, and the matching reader splits it at 0x1F. Template and reader must
 * therefore change together. Once jj has been chosen, its failure is returned and not retried
 * through git. The backend object holds no state, so one shared instance serves the callers.
 */
#include "core/vcs/jj_backend.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/notices/notices.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/text/white_space.h"
#include "core/vcs/guarded_pieces.h"
#include "core/vcs/decimal.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_backend.h"
#include "core/vcs/git_command.h"
#include "core/vcs/git_revisions.h"
#include "core/vcs/git_status.h"
#include "core/vcs/hg_lines.h"
#include "core/vcs/jj_lines.h"
#include "core/vcs/small_file.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// The working-copy commit and the nearest bookmarked commits at or behind it. With a bookmark on
// "@" itself, both halves name the same commit and one row comes out.
constexpr std::string_view kJjHeadsRevset = "@ | heads(::@ & bookmarks())";
// Four fields, which read_jj_heads counts exactly; a row with another number of fields is dropped
// there.
constexpr std::string_view kJjHeadsTemplate =
    "current_working_copy ++ \"\\x1f\" ++ change_id.shortest(8) ++ \"\\x1f\" ++ "
    "local_bookmarks.map(|b| b.name()).join(\",\") ++ \"\\x1f\" ++ conflict ++ \"\\n\"";
// Ends in NUL and not in a newline because commits() reads the rows as NUL-ended pieces. The
// subject stands last so that a 0x1F inside it stays part of it.
constexpr std::string_view kJjCommitTemplate =
    "commit_id ++ \"\\x1f\" ++ author.timestamp().format(\"%s\") ++ \"\\x1f\" ++ author.name() ++ \"\\x1f\" ++ "
    "description.first_line() ++ \"\\x00\"";
// A bookmark without a single target, such as a conflicted one, prints just name and remote. That
// makes three fields instead of seven, and parse_jj_bookmarks leaves the row out.
constexpr std::string_view kJjBookmarkTemplate =
    "name ++ \"\\x1f\" ++ remote ++ \"\\x1f\" ++ if(normal_target, normal_target.commit_id() ++ \"\\x1f\" ++ "
    "normal_target.author().timestamp().format(\"%s\") ++ \"\\x1f\" ++ normal_target.author().name() ++ \"\\x1f\" ++ "
    "normal_target.contained_in(\"@ | @-\") ++ \"\\x1f\" ++ normal_target.description().first_line()) ++ \"\\n\"";
// The newline separates the ids when "@-" names several parents, as it does for a merge.
constexpr std::string_view kJjHeadIdTemplate = "commit_id ++ \"\\n\"";

bool jj_regular_file(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool jj_path_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

const JjBackend& jj_backend() {
  static const JjBackend backend;
  return backend;
}

// Ignoring the working copy keeps jj from taking a snapshot, which would write to the repository.
// The inner quotes of the signing options belong to the argument, since jj reads the value as TOML
// and an empty string needs them.
ProcessCommand jj_command(const fs::path& folder) {
  ProcessCommand command = host_command("jj");
  command.cwd = folder;
  command.stdin_mode = StdioMode::Null;
  command.arg("--ignore-working-copy").arg("--no-pager").arg("--color=never");
  for (const char* backend : {"gpg", "gpgsm", "ssh"})
    command.arg(std::string("--config=signing.backends.") + backend + ".program=\"\"");
  return command;
}

// A missing program is also recorded as a notice. A folder outside a repository counts as usable,
// since there is no repository configuration to check.
bool jj_usable(const fs::path& folder) {
  if (!find_program("jj")) {
    record_vcs_tool_missing(MissingVcsTool::Jujutsu);
    return false;
  }
  std::optional<fs::path> root = find_jj_root(folder);
  if (!root) return true;
  const fs::path dot_jj = *root / ".jj";
  // A workspace's ".jj/repo" is a file naming the repository folder.
  fs::path repo = dot_jj / "repo";
  // The text is trimmed because a newline at its end would become part of the path. A relative
  // text starts from ".jj": "../../main/.jj/repo" in /w/side/.jj leads to /w/main/.jj/repo. An
  // absolute one replaces the left side of the join.
  if (struct stat st {}; ::stat(repo.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    repo = dot_jj / fs::path(std::string(trim_white_space(read_small_text(repo))));
  // A configuration file without its id file beside it sends the questions to git; the next line
  // applies the same rule to the workspace's own file.
  if (jj_regular_file(repo / "config.toml") && !jj_path_exists(repo / "config-id")) return false;
  if (jj_regular_file(dot_jj / "workspace-config.toml") && !jj_path_exists(dot_jj / "workspace-config-id")) return false;
  return true;
}

// Changed paths and counts come first, from git or from jj's summary, and the facts about the head
// are then laid over them. No repository, or a failing jj call, gives no status at all.
std::optional<WorkTreeStatus> JjBackend::status(const fs::path& folder) const {
  std::optional<fs::path> root = find_jj_root(folder);
  if (!root) return std::nullopt;
  if (!jj_usable(*root)) return git_status(folder);
  WorkTreeStatus status;
  if (jj_path_exists(*root / ".git")) {
    // When git has no answer, an empty status still lets the jj rows below fill in revision and
    // bookmarks.
    status = git_status(*root).value_or(WorkTreeStatus{});
  } else {
    ProcessCommand summary = jj_command(*root);
    summary.arg("diff").arg("--summary");
    Result<std::string> out = checked_output(summary);
    if (!out) return std::nullopt;
    status = parse_jj_summary(*root, *out);
  }
  ProcessCommand heads = jj_command(*root);
  heads.arg("log").arg("--no-graph").arg("-r").arg(std::string(kJjHeadsRevset)).arg("-T").arg(std::string(kJjHeadsTemplate));
  Result<std::string> out = checked_output(heads);
  if (!out) return std::nullopt;
  // git's view of the head must go before the jj rows are read: read_jj_heads fills the head just
  // when it is empty, so a branch name left by git would hide the bookmark.
  status.oid.reset();
  status.upstream.reset();
  status.worktree.reset();
  status.ahead = status.behind = 0;
  status.vcs = "jj";
  status.operation.reset();
  status.head.clear();
  read_jj_heads(status, *out);
  status.root = *root;
  return status;
}

// Asks for one row more than wanted to learn whether there are others. With a limit of 50, jj is
// asked for 51; if 51 arrive, the list is cut to 50 and marked truncated. Rows that do not read
// are skipped, and running out of time marks the list truncated too.
Result<CommitList> JjBackend::commits(const fs::path& repo, const std::string& path, std::size_t limit) const {
  if (!jj_usable(repo)) return git_backend().commits(repo, path, limit);
  ProcessCommand command = jj_command(repo);
  command.arg("log").arg("--no-graph").arg("-n").arg(std::to_string(limit + 1));
  // The escaping keeps a quote or backslash in the path from ending the string early and changing
  // the revset.
  command.arg("-r").arg("::@ & files(\"" + jj_quoted_path(path) + "\")");
  command.arg("-T").arg(std::string(kJjCommitTemplate));
  CommitList list;
  Result<bool> ran_out = read_guarded_pieces(command, kLogLimit, [&](std::string_view raw) {
    std::string piece = to_valid_utf8(raw);
    // Newlines in front would otherwise become part of the commit id. A piece of nothing but
    // newlines turns empty and fails the field count.
    piece.erase(0, piece.find_first_not_of('\n') == std::string::npos ? piece.size() : piece.find_first_not_of('\n'));
    std::vector<std::string_view> f = unit_fields(piece, 4);
    if (f.size() != 4) return;
    std::optional<std::uint64_t> time = unsigned_decimal(f[1]);
    // The time is stored signed, so a larger value could not be kept.
    if (!time || *time > static_cast<std::uint64_t>(INT64_MAX)) return;
    CommitRow row;
    row.id = f[0];
    row.time = static_cast<std::int64_t>(*time);
    row.author = f[2];
    row.subject = f[3];
    list.rows.push_back(std::move(row));
  });
  if (!ran_out) return std::move(ran_out).error();
  list.truncated = *ran_out || list.rows.size() > limit;
  if (list.rows.size() > limit) list.rows.resize(limit);
  return list;
}

Result<std::vector<BranchRow>> JjBackend::branches(const fs::path& repo) const {
  if (!jj_usable(repo)) return git_backend().branches(repo);
  ProcessCommand command = jj_command(repo);
  // Listing the remotes also brings rows for jj's own "git" remote, which the parser removes.
  command.arg("bookmark").arg("list").arg("--all-remotes").arg("-T").arg(std::string(kJjBookmarkTemplate));
  Result<std::string> out = checked_output(command);
  if (!out) return std::move(out).error();
  return parse_jj_bookmarks(*out);
}

// Refused before any command is built, whatever the arguments are.
Result<std::string> JjBackend::switch_branch(const fs::path&, const std::string&) const { return read_only_refusal(); }
Result<std::string> JjBackend::create_branch(const fs::path&, const std::string&, const std::string&) const {
  return read_only_refusal();
}
Status JjBackend::refused_change() const { return read_only_refusal(); }

// From here the revision is read by git, so it has to be something git understands, such as a
// commit id, and not a jj change id.
Result<CommitRow> JjBackend::commit_info(const fs::path& repo, const std::string& rev) const {
  return git_backend().commit_info(repo, rev);
}
Result<std::vector<TreeEntry>> JjBackend::list_tree(const fs::path& repo, const std::string& rev,
                                                    const std::string& folder) const {
  return git_backend().list_tree(repo, rev, folder);
}
Result<FileBytes> JjBackend::read_file_at(const fs::path& repo, const std::string& rev, const std::string& path,
                                          std::uint64_t cap) const {
  return git_backend().read_file_at(repo, rev, path, cap);
}
Result<CommitDiff> JjBackend::commit_diff(const fs::path& repo, const std::string& rev, const std::string& path) const {
  return git_backend().commit_diff(repo, rev, path);
}
Status JjBackend::copy_out(const HistoryLocation& location, const std::string& rev, const fs::path& destination,
                           std::uint64_t budget) const {
  return git_backend().copy_out(location, rev, destination, budget);
}

// In jj the working copy is itself the commit "@", so "HEAD" means its parent "@-". Other
// revisions go to git unchanged.
std::optional<std::string> JjBackend::resolve_rev(const fs::path& repo, const std::string& rev) const {
  if (rev != "HEAD") return git_resolve_rev(repo, rev);
  // Without any sign of a git repository at this folder, jj is not asked.
  if (!git_dir_of(repo) && !jj_path_exists(repo / ".git")) return git_resolve_rev(repo, "HEAD");
  if (!jj_usable(repo)) return git_resolve_rev(repo, "HEAD");
  ProcessCommand command = jj_command(repo);
  command.arg("log").arg("--no-graph").arg("-r").arg("@-").arg("-T").arg(std::string(kJjHeadIdTemplate));
  Result<std::string> out = checked_output(command);
  if (!out || !is_valid_utf8(*out)) return std::nullopt;
  // Of a merge's several parents, the first one printed is taken.
  const std::string id(trim_white_space(std::string_view(*out).substr(0, out->find('\n'))));
  // The id of jj's root commit is all zeros and names no object in git's store. It appears when
  // "@" sits directly on the root, as in a new repository, and means there is no "HEAD" yet.
  if (id.size() < 40 || !all_hex_digits(id) || id.find_first_not_of('0') == std::string::npos) return std::nullopt;
  return id;
}

bool JjBackend::is_ancestor(const fs::path& repo, const std::string& ancestor, const std::string& descendant) const {
  return git_backend().is_ancestor(repo, ancestor, descendant);
}
Result<PathHistory> JjBackend::path_history(const fs::path& repo, const std::string& rev,
                                            const std::string& folder) const {
  return git_backend().path_history(repo, rev, folder);
}
Result<std::vector<LogRecord>> JjBackend::commit_messages(const fs::path& repo, const std::string& rev,
                                                          const std::optional<std::string>& since,
                                                          std::size_t limit) const {
  return git_backend().commit_messages(repo, rev, since, limit);
}

}  // namespace quendral::vcs
