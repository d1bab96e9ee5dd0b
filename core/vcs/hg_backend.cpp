/*
 * Gives status, branch listing, switching and branch creation for Mercurial working copies by
 * running hg and reading small files under ".hg". The HgBackend methods only forward to the free
 * functions. Switching looks the wanted name up in a fresh branch listing and then checks the
 * repository's own files for reasons to refuse before it runs an update. Creating a branch makes a
 * bookmark, after switching first when an entry of a branch list was given.
 */
#include "core/vcs/hg_backend.h"

#include <sys/stat.h>

#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/decimal.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_backend.h"
#include "core/vcs/git_branches.h"
#include "core/vcs/git_status.h"
#include "core/vcs/hg_command.h"
#include "core/vcs/hg_lines.h"
#include "core/vcs/porcelain_status.h"
#include "core/vcs/small_file.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// The doubled backslashes reach hg as written, and hg itself turns them into separator and newline
// bytes. Both templates give the same six fields in the same order, so one parser reads both.
constexpr std::string_view kHgBookmarkTemplate =
    "{bookmark}\\x1f{active}\\x1f{node}\\x1f{date|hgdate}\\x1f{author|person}\\x1f{desc|firstline}\\n";
constexpr std::string_view kHgBranchTemplate =
    "{branch}\\x1f{active}\\x1f{node}\\x1f{date|hgdate}\\x1f{author|person}\\x1f{desc|firstline}\\n";

bool hg_file_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string key_of(const fs::path& root, std::string_view relative) { return (root / std::string(relative)).string(); }

}  // namespace

const HgBackend& hg_backend() {
  static const HgBackend backend;
  return backend;
}

std::optional<WorkTreeStatus> hg_status(const fs::path& folder) {
  std::optional<fs::path> root = find_hg_root(folder);
  if (!root) return std::nullopt;
  // Without a usable hg, git answers, which gives a status only when the folder also lies in a git
  // work tree.
  if (!hg_usable()) return git_status(folder);
  ProcessCommand command = hg_command(*root);
  command.arg("status").arg("-mard").arg("-u");
  Result<std::string> out = checked_output(command);
  if (!out) return std::nullopt;
  WorkTreeStatus status;
  status.root = *root;
  status.vcs = "hg";
  for (const std::string& line : tool_output_lines(*out)) {
    // A line is a letter, a space and the path, as in "M src/a.cpp", so the path starts at index
    // 2.
    if (line.size() < 2 || line.find(' ') != 1) continue;
    const std::string_view path = std::string_view(line).substr(2);
    // The last argument marks the change as staged: hg has recorded "A" and "R" for the next
    // commit, while "!" is a tracked file merely missing from disk.
    switch (line[0]) {
      case 'M': record_path_with_stage(status, path, PathStateKind::Modified, false); break;
      case 'A': record_path_with_stage(status, path, PathStateKind::Added, true); break;
      case 'R': record_path_with_stage(status, path, PathStateKind::Deleted, true); break;
      case '!': record_path_with_stage(status, path, PathStateKind::Deleted, false); break;
      case '?': record_path_with_stage(status, path, PathStateKind::Untracked, false); break;
      default: break;
    }
  }
  const fs::path dot_hg = *root / ".hg";
  const std::string bookmark(trim_white_space(read_small_text(dot_hg / "bookmarks.current")));
  const std::string branch(trim_white_space(read_small_text(dot_hg / "branch")));
  // An active bookmark goes before the named branch; with neither file filled, the head is
  // "default", Mercurial's own name for the first branch.
  status.head = !bookmark.empty() ? bookmark : !branch.empty() ? branch : "default";
  // The first state found wins, so with both files present a rebase is reported as such and not as
  // a merge.
  if (hg_file_exists(dot_hg / "rebasestate"))
    status.operation = "rebase";
  else if (hg_file_exists(dot_hg / "merge/state2"))
    status.operation = "merge";
  else if (hg_file_exists(dot_hg / "graftstate"))
    status.operation = "cherry_pick";
  else if (hg_file_exists(dot_hg / "bisect.state"))
    status.operation = "bisect";
  if (hg_file_exists(dot_hg / "merge/state2")) {
    ProcessCommand resolve = hg_command(*root);
    resolve.arg("resolve").arg("--list");
    Result<std::string> listed = checked_output(resolve);
    // A failed listing counts as empty, so the status is still returned, just without conflicts.
    for (const std::string& line : tool_output_lines(listed ? *listed : std::string())) {
      if (!line.starts_with("U ")) continue;
      const std::string_view path = std::string_view(line).substr(2);
      auto known = status.paths.find(key_of(*root, path));
      // The same path may already stand as Modified from its "M" line. Its count is taken back
      // before it becomes a conflict: one "M a.txt" followed by "U a.txt" brings `modified` from 1
      // to 0 first. The test for zero keeps the counter from wrapping or going negative.
      if (known != status.paths.end() && known->second.state == PathStateKind::Modified && status.modified > 0)
        --status.modified;
      record_path_with_stage(status, path, PathStateKind::Conflict, false);
    }
  }
  return status;
}

Result<std::vector<BranchRow>> hg_branches(const fs::path& folder) {
  if (!hg_usable()) return hg_missing_error();
  // Outside any working copy the folder itself is used, and hg's own failure becomes the error.
  const fs::path root = find_hg_root(folder).value_or(folder);
  ProcessCommand bookmarks = hg_command(root);
  bookmarks.arg("bookmarks").arg("-T").arg(std::string(kHgBookmarkTemplate));
  Result<std::string> marks = checked_output(bookmarks);
  if (!marks) return std::move(marks).error();
  ProcessCommand branch_list = hg_command(root);
  branch_list.arg("branches").arg("-T").arg(std::string(kHgBranchTemplate));
  Result<std::string> branches = checked_output(branch_list);
  if (!branches) return std::move(branches).error();
  const fs::path branch_file = root / ".hg" / "branch";
  const std::string current =
      hg_file_exists(branch_file) ? std::string(trim_white_space(read_small_text(branch_file))) : "default";
  std::vector<BranchRow> rows = parse_hg_branch_rows(*marks, true);
  bool any_active = false;
  for (const BranchRow& r : rows) any_active |= r.current;
  for (BranchRow& b : parse_hg_branch_rows(*branches, false)) {
    bool shadowed = false;
    for (const BranchRow& r : rows) shadowed |= r.name == b.name;
    // A bookmark hides a named branch of the same name, so each branch added here has a name no
    // earlier row has, and the lookup by name in hg_switch_branch is not ambiguous between the two
    // kinds.
    if (shadowed) continue;
    // A named branch is current only while no bookmark is active, so a bookmark and a branch are
    // never both marked.
    b.current = !any_active && b.name == current;
    rows.push_back(std::move(b));
  }
  return rows;
}

// Decides from the files under ".hg" alone, without starting hg, whether an update is refused.
// Each reason gives the same error.
std::optional<Error> hg_repo_refusal(const fs::path& root) {
  const std::vector<std::string> hgrc = tool_output_lines(read_small_text(root / ".hg" / "hgrc"));
  const std::vector<std::string> requires_lines = tool_output_lines(read_small_text(root / ".hg" / "requires"));
  const Error refusal = Error::message("vcs.hg_has_filters");
  // An included file could hold any of the sections looked for below, and its contents are not
  // read here, so the directive alone is enough to refuse.
  for (const std::string& line : hgrc)
    if (trim_white_space_start(line).starts_with("%include")) return refusal;
  for (const std::string& line : requires_lines) {
    std::string_view t = trim_white_space(line);
    if (t == "lfs" || t == "largefiles") return refusal;
  }
  // This file marks a share, whose store, and possibly part of its configuration, lies in another
  // repository.
  if (hg_file_exists(root / ".hg" / "sharedpath")) return refusal;
  for (const std::string& line : hgrc) {
    std::string_view t = trim_white_space(line);
    if (!t.starts_with("[")) continue;
    while (t.starts_with("[")) t.remove_prefix(1);
    while (t.ends_with("]")) t.remove_suffix(1);
    // The brackets are stripped by now, so "[extensions]" compares as "extensions". The section's
    // presence is enough, even when it is empty: extensions can add code to a run, and encode and
    // decode name filters for file contents.
    if (t == "extensions" || t == "encode" || t == "decode") return refusal;
  }
  return std::nullopt;
}

Result<std::string> hg_switch_branch(const fs::path& folder, const std::string& entry) {
  if (!hg_usable()) return hg_missing_error();
  std::optional<fs::path> root = find_hg_root(folder);
  if (!root) return no_hg_repository();
  const std::string wanted = branch_name_from_label(entry);
  // Listed anew, so an entry that has vanished since it was shown gives "branches.gone" instead of
  // an update.
  Result<std::vector<BranchRow>> rows = hg_branches(*root);
  if (!rows) return std::move(rows).error();
  const BranchRow* row = nullptr;
  for (const BranchRow& r : *rows)
    if (r.name == wanted) row = &r;
  if (row == nullptr) return Error::message("branches.gone", {{"name", wanted}});
  if (std::optional<Error> refused = hg_repo_refusal(*root)) return std::move(*refused);
  ProcessCommand command = hg_command(*root);
  // "--check" makes hg refuse when there are uncommitted changes, and the override keeps
  // subrepositories out of the update. The name follows "-r" as its value, so a leading dash is
  // not read as another option.
  command.arg("--config").arg("subrepos.allowed=false").arg("update").arg("--check").arg("-r").arg(row->name);
  return run_hg_action(command);
}

Result<std::string> hg_create_branch(const fs::path& folder, const std::string& new_name, const std::string& entry) {
  if (!hg_usable()) return hg_missing_error();
  std::optional<fs::path> root = find_hg_root(folder);
  if (!root) return no_hg_repository();
  const std::string name(trim_white_space(new_name));
  // Checked before the switch below, so a bad name leaves the working copy where it was.
  if (!hg_bookmark_name_ok(name)) return Error::message("vcs.hg_bad_name", {{"name", name}});
  // Only an entry of a branch list names a starting point; ".." is the way up, not a branch. A
  // failed switch ends here, before any bookmark is made.
  if (!entry.empty() && entry != ".." && is_branch_list(folder))
    if (Result<std::string> switched = hg_switch_branch(folder, entry); !switched) return std::move(switched).error();
  ProcessCommand command = hg_command(*root);
  // "--" ends the options, so the name is always taken as a name.
  command.arg("bookmark").arg("--").arg(name);
  return run_hg_action(command);
}

std::optional<WorkTreeStatus> HgBackend::status(const fs::path& folder) const { return hg_status(folder); }
Result<std::vector<BranchRow>> HgBackend::branches(const fs::path& repo) const { return hg_branches(repo); }
Result<std::string> HgBackend::switch_branch(const fs::path& folder, const std::string& entry) const {
  return hg_switch_branch(folder, entry);
}
Result<std::string> HgBackend::create_branch(const fs::path& folder, const std::string& new_name,
                                             const std::string& entry) const {
  return hg_create_branch(folder, new_name, entry);
}
Status HgBackend::refused_change() const { return read_only_refusal(); }

}  // namespace quendral::vcs
