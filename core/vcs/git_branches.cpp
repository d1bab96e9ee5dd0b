/*
 * Lists a repository's branches, switches to one or makes a new one, and turns what git said into
 * a message for the user. A switch checks that it was asked from the branches place, looks the
 * entry up in a fresh list, refuses repositories with filters of their own, and only then runs
 * git. The text it returns has a fixed shape, the branch name on the first line and git's words
 * below, and switched_message takes that text apart again. So the two must change together.
 */
#include "core/vcs/git_branches.h"

#include "core/base/utf8.h"
#include "core/config/config_loader.h"
#include "core/config/key_display.h"
#include "core/places/place_registry.h"
#include "core/text/white_space.h"
#include "core/vcs/decimal.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_command.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// %1f puts the byte 0x1f between the fields, a control character that git does not allow in ref
// names. parse_branch_line reads the fields back, so their order can't change here alone.
std::string_view branch_ref_format() {
  return "--format=%(HEAD)%1f%(refname)%1f%(objectname)%1f%(authordate:unix)%1f%(authorname)%1f"
         "%(upstream:track,nobracket)%1f%(symref)%1f%(subject)";
}

Error bad_branch_name(const std::string& name) { return Error::message("branches.bad_name", {{"name", name}}); }

// The keys of the branches action, from the configuration as it is on disk now.
std::string branches_keys_label() {
  // An unreadable configuration falls back to the default keys, so the refusal can still name a
  // key to press.
  Result<Config> config = load_config();
  return keys_label(config ? config->keys : default_config().keys, Action::Branches);
}

}  // namespace

Result<std::vector<BranchRow>> git_branches(const fs::path& repo) {
  ProcessCommand command = git_command_in_repo(repo);
  // No sorting follows because for-each-ref orders by full ref name, and "refs/heads/" comes
  // before "refs/remotes/".
  command.arg("for-each-ref").arg(std::string(branch_ref_format())).arg("refs/heads").arg("refs/remotes");
  Result<std::string> out = checked_output(command);
  if (!out) return std::move(out).error();
  std::vector<BranchRow> rows;
  // The lines below are views into this string, so it has to live until the loop is done. A line
  // that parse_branch_line can't read is left out without an error.
  const std::string text = to_valid_utf8(*out);
  for (std::string_view line : split_at(text, "\n"))
    if (std::optional<BranchRow> row = parse_branch_line(line)) rows.push_back(std::move(*row));
  return rows;
}

fs::path repo_folder_of_location(const fs::path& path) {
  if (std::optional<quendral::HistoryLocation> at = history_location_of(path)) return at->repository;
  return path;
}

bool is_branch_list(const fs::path& folder) {
  std::optional<quendral::HistoryLocation> at = history_location_of(folder);
  return at && at->place == "@branches" && !at->commit;
}

// The names are compared as listed, with "/" shown as kDivisionSlash, so the row's name is
// converted and not the key. The list is asked for again on each call, which is how a branch
// deleted since it was shown ends as "branches.gone". Going through detect_vcs lets this work for
// other backends too.
Result<BranchRow> find_branch(const fs::path& repo, const std::string& entry) {
  const std::string key = branch_name_of_line(entry);
  Result<std::vector<BranchRow>> rows = detect_vcs(repo).branches(repo);
  if (!rows) return std::move(rows).error();
  for (BranchRow& row : *rows)
    if (replace_all(row.name, "/", kDivisionSlash) == key) return std::move(row);
  return Error::message("branches.gone", {{"name", key}});
}

// With the overrides in force, git would write files to the work tree without the conversion their
// filters do, so a change that rewrites files is refused instead.
Status refuse_when_filters(const fs::path& repo) {
  if (!filter_overrides(repo).empty()) return Error::message("branches.has_filters");
  return {};
}

Result<std::string> run_git_for_message(const ProcessCommand& command) {
  Result<CapturedOutput> run = run_to_end(command);
  if (!run) return std::move(run).error();
  const std::string err(trim_white_space(to_valid_utf8(run->err)));
  if (!run->success()) return tool_failed(err);
  const std::string out(trim_white_space(to_valid_utf8(run->out)));
  // Git can report success on standard error alone, so that text stands in for an empty output.
  // With "M\ta.txt" on standard output and "Switched to branch 'dev'" on standard error, the
  // result is both lines in that order, which created_message relies on.
  if (out.empty()) return err;
  if (err.empty()) return out;
  return out + "\n" + err;
}

Result<std::string> git_switch_branch(const fs::path& folder, const std::string& entry) {
  if (!is_branch_list(folder))
    return Error::message("branches.switch_where", {{"key", branches_keys_label()}});
  const fs::path repo = repo_folder_of_location(folder);
  Result<BranchRow> row = find_branch(repo, entry);
  if (!row) return std::move(row).error();
  // Git would read a name with a leading dash as an option of "switch".
  if (row->name.starts_with("-")) return bad_branch_name(row->name);
  if (Status refused = refuse_when_filters(repo); !refused) return std::move(refused).error();
  ProcessCommand command = git_command_in_repo(repo);
  command.arg("switch");
  // With --track git makes a local branch that follows the remote one, and switches to that.
  if (row->remote) command.arg("--track");
  command.arg(row->name);
  Result<std::string> said = run_git_for_message(command);
  if (!said) return said;
  // A remote branch is switched to through the local branch that tracks
  // it, named without the remote.
  std::string now_on = row->name;
  // For "origin/feature/x" the first slash is at 6, so the name from 7 on is "feature/x"; later
  // slashes belong to the branch. Without a slash, npos + 1 wraps to 0 and the whole name stays.
  if (row->remote) now_on = now_on.substr(now_on.find('/') + 1);
  return now_on + "\n" + *said;
}

Result<std::string> git_create_branch(const fs::path& folder, const std::string& new_name, const std::string& entry) {
  const fs::path repo = repo_folder_of_location(folder);
  const std::string name(trim_white_space(new_name));
  // The dash test has to come before the name is placed on a git command line, even the one that
  // checks it.
  if (name.empty() || name.starts_with("-")) return bad_branch_name(name);
  ProcessCommand check = git_command_in_repo(repo);
  check.arg("check-ref-format").arg("--branch").arg(name);
  if (!checked_output(check)) return bad_branch_name(name);
  std::optional<std::string> start;
  if (!entry.empty() && entry != ".." && is_branch_list(folder)) {
    // Filters matter only when a start is chosen: a branch made at the current commit leaves the
    // files in the work tree as they are.
    if (Status refused = refuse_when_filters(repo); !refused) return std::move(refused).error();
    Result<BranchRow> row = find_branch(repo, entry);
    if (!row) return std::move(row).error();
    start = row->name;
  }
  ProcessCommand command = git_command_in_repo(repo);
  command.arg("switch").arg("-c").arg(name);
  if (start && !start->starts_with("-")) command.arg(*start);
  return run_git_for_message(command);
}

namespace {

Message first_line_said(const std::string& said) {
  return Message("runner.program_said", {{"text", said.substr(0, said.find('\n'))}});
}

// The files git names as changed in the work tree, one a line, a status
// letter and a tab before the path ("M\ta.txt"): the changes a switch kept.
std::uint64_t kept_changes(std::string_view said) {
  std::uint64_t n = 0;
  for (std::string_view line : split_at(said, "\n"))
    if (line.size() > 2 && line[0] >= 'A' && line[0] <= 'Z' && line[1] == '\t') ++n;
  return n;
}

}  // namespace

// For git, "dev\nM\ta.txt\nM\tb.txt" gives the name "dev" and 2 kept changes; text without a
// newline is all name and counts 0. For hg the name comes from the entry and `said` is not read.
Message switched_message(std::string_view backend, const std::string& entry, const std::string& said) {
  if (backend == "hg") return Message("vcs.hg_switched", {{"name", branch_name_from_label(entry)}});
  const std::size_t end = said.find('\n');
  const std::string name = said.substr(0, end);
  const std::uint64_t kept = end == std::string::npos ? 0 : kept_changes(std::string_view(said).substr(end + 1));
  if (kept == 0) return Message("vcs.git_switched", {{"name", name}});
  return Message::plural("vcs.git_switched_keeping", kept, {{"name", name}});
}

Message created_message(std::string_view backend, const std::string& new_name, const std::string& said) {
  if (backend == "hg") return Message("vcs.hg_created", {{"name", std::string(trim_white_space(new_name))}});
  // A new branch from another commit has git name the changed files it
  // kept first, then say what it did: its own line, not a file's.
  for (std::string_view line : split_at(said, "\n"))
    if (kept_changes(line) == 0 && !trim_white_space(line).empty()) return first_line_said(std::string(line));
  // Reached when each line is blank or names a file. The name is trimmed as git_create_branch
  // trims it, so the message shows the branch really made.
  return Message("vcs.git_switched", {{"name", std::string(trim_white_space(new_name))}});
}

// The backend is chosen by the repository, but `folder` is passed on unchanged, because
// git_switch_branch has to see that it is the branches place.
Result<std::string> switch_branch_via_backend(const fs::path& folder, const std::string& entry) {
  return detect_vcs(repo_folder_of_location(folder)).switch_branch(folder, entry);
}

}  // namespace quendral::vcs
