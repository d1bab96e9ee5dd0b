/*
 * Answers questions about revisions by running one git command each, after refusing names that git
 * could take for an option. Failures are folded into an absent id or false, so callers can't tell
 * a failed run from a negative answer.
 */
#include "core/vcs/git_revisions.h"

#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/git_command.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {

bool is_revision_argument(std::string_view rev) { return !rev.empty() && rev.front() != '-'; }

Error bad_revision(std::string_view rev) {
  return Error::message("vcs.bad_revision", {{"rev", to_valid_utf8(rev)}});
}

std::optional<std::string> git_resolve_rev(const std::filesystem::path& repo, const std::string& rev) {
  if (!is_revision_argument(rev)) return std::nullopt;
  ProcessCommand command = git_query_command(repo);
  // The "^{commit}" suffix peels an annotated tag to its commit and makes a name for a blob or
  // tree fail.
  command.arg("rev-parse").arg("--verify").arg("-q").arg(rev + "^{commit}");
  Result<std::string> out = checked_output(command);
  if (!out || !is_valid_utf8(*out)) return std::nullopt;
  return std::string(trim_white_space(*out));
}

bool git_is_ancestor(const std::filesystem::path& repo, const std::string& ancestor, const std::string& descendant) {
  if (!is_revision_argument(ancestor) || !is_revision_argument(descendant)) return false;
  ProcessCommand command = git_command_in_repo(repo);
  command.arg("merge-base").arg("--is-ancestor").arg(ancestor).arg(descendant);
  Result<CapturedOutput> run = run_to_end(command);
  // git exits with 1 for "not an ancestor" and higher on errors; both give false.
  return run && run->success();
}

}  // namespace quendral::vcs
