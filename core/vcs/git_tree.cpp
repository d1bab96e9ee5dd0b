/*
 * Reads a commit's row, folder listing, file bytes and diff, each through one git command run in
 * the repository. Each function first refuses a revision that could pass for an option, then turns
 * the output into records or bytes. File and diff reads are capped in size, while the others take
 * the checked output whole.
 */
#include "core/vcs/git_tree.h"

#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/commit_row.h"
#include "core/vcs/decimal.h"
#include "core/vcs/git_command.h"
#include "core/vcs/git_revisions.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

Result<CommitRow> git_commit_info(const fs::path& repo, const std::string& rev) {
  if (!is_revision_argument(rev)) return bad_revision(rev);
  ProcessCommand command = git_command_in_repo(repo);
  // The closing "--" keeps git from taking `rev` for a path when a file has the same name.
  command.arg("log").arg("-1").arg("-z").arg("--format=%H%x1f%at%x1f%an%x1f%s").arg(rev).arg("--");
  Result<std::string> out = checked_output(command);
  if (!out) return std::move(out).error();
  std::string_view line = *out;
  // With -z the record may end in a NUL, which would otherwise stay in the subject, the last
  // field.
  if (!line.empty() && line.back() == '\0') line.remove_suffix(1);
  std::optional<CommitRow> row = parse_commit_row(line);
  if (!row) return Error::message("vcs.no_commit", {{"rev", to_valid_utf8(rev)}});
  return std::move(*row);
}

Result<std::vector<TreeEntry>> git_ls_tree(const fs::path& repo, const std::string& rev, const std::string& folder) {
  if (!is_revision_argument(rev)) return bad_revision(rev);
  ProcessCommand command = git_command_in_repo(repo);
  command.arg("ls-tree").arg("-z").arg("-l").arg(rev).arg("--").arg(folder.empty() ? "." : folder + "/");
  Result<std::string> out = checked_output(command);
  if (!out) return std::move(out).error();
  const std::string prefix = folder.empty() ? "" : folder + "/";
  std::vector<TreeEntry> entries;
  for (TreeRecord& record : parse_tree_records(*out)) {
    // Keeps only paths strictly below the folder; an entry equal to the prefix would leave an
    // empty name.
    if (record.path.size() <= prefix.size() || record.path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = record.path.substr(prefix.size());
    if (name.find('/') != std::string::npos) continue;
    entries.push_back(TreeEntry{std::move(name), record.kind, record.size});
  }
  return entries;
}

Result<FileBytes> git_cat_blob(const fs::path& repo, const std::string& rev, const std::string& path,
                               std::uint64_t cap) {
  if (!is_revision_argument(rev)) return bad_revision(rev);
  ProcessCommand command = git_command_in_repo(repo);
  // "./" makes git resolve the path from the directory the command runs in, not from the top of
  // the work tree.
  command.arg("cat-file").arg("blob").arg(rev + ":./" + path);
  return run_tool_output(command, cap);
}

Result<CommitDiff> git_commit_diff(const fs::path& repo, const std::string& rev, const std::string& path) {
  if (!is_revision_argument(rev)) return bad_revision(rev);
  std::string spec = path;
  while (!spec.empty() && spec.back() == '/') spec.pop_back();
  // "src//" has become "src" here, and "" or "/" becomes ".", the whole directory.
  if (spec.empty()) spec = ".";
  ProcessCommand command = git_command_in_repo(repo);
  // The empty format drops the commit header, leaving the diff alone; the last two switches keep
  // configured diff and text conversion programs from running.
  for (const char* a : {"show", "--format=", "--no-color", "--no-ext-diff", "--no-textconv"}) command.arg(a);
  command.arg(rev).arg("--").arg(spec);
  Result<FileBytes> out = run_tool_output(command, kDiffCap);
  if (!out) return std::move(out).error();
  CommitDiff diff{std::move(out->bytes), std::nullopt};
  if (out->cut) diff.note = Message("history.diff_cut");
  return diff;
}

}  // namespace quendral::vcs
