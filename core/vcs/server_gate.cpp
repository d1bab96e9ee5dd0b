/*
 * Answers whether a server may be asked and whether its program is there, and builds the errors
 * and notes for refused or partial results. Consent is not cached here, so a change in the stored
 * list counts from the next call on. The functions do not call the consent check themselves; it is
 * a separate step from the program check.
 */
#include "core/vcs/server_gate.h"

#include <algorithm>

#include "core/base/utf8.h"
#include "core/notices/notices.h"
#include "core/platform/find_program.h"
#include "core/platform/state_file.h"

namespace quendral::vcs {
bool server_is_allowed(std::string_view server) {
  const AppState state = read_app_state();
  return std::find(state.history_servers.begin(), state.history_servers.end(), server) != state.history_servers.end();
}

// This tests for one value, so a further ServerSystem value would silently count as CVS here, in
// server_program and in require_server_tool.
std::string_view server_system_name(ServerSystem system) {
  return system == ServerSystem::Subversion ? "Subversion" : "CVS";
}

std::string_view server_program(ServerSystem system) { return system == ServerSystem::Subversion ? "svn" : "cvs"; }

Error server_not_asked_error(std::string_view server) {
  return Error::message("vcs.server_not_asked", {{"server", std::string(server)}});
}

Error on_server_error(ServerSystem system) {
  return Error::message("vcs.on_server", {{"system", std::string(server_system_name(system))}});
}

Status require_server_tool(ServerSystem system) {
  if (find_program(server_program(system))) return {};
  // Recorded on each call that finds no program, before the error is returned, so a caller that
  // gets this error need not record it again.
  record_vcs_tool_missing(system == ServerSystem::Subversion ? MissingVcsTool::Subversion : MissingVcsTool::Cvs);
  return Error::message("notice.wc_tool_missing", {{"system", std::string(server_system_name(system))},
                                                   {"program", std::string(server_program(system))}});
}

// Path and revision are turned into valid UTF-8 before they enter the message, so other bytes in
// them do not reach its arguments.
Error not_in_commit_error(std::string_view path, std::string_view rev) {
  return Error::message("history.not_in_commit",
                        {{"path", path.empty() ? std::string(".") : to_valid_utf8(path)}, {"rev", to_valid_utf8(rev)}});
}

Error no_commit_error(std::string_view rev) { return Error::message("vcs.no_commit", {{"rev", to_valid_utf8(rev)}}); }

// The bytes pass through unchanged either way; the note alone tells a cut diff from a whole one
// and stays empty when `cut` is false.
CommitDiff mark_diff_cut(std::string bytes, bool cut) {
  CommitDiff diff;
  diff.bytes = std::move(bytes);
  if (cut) diff.note = Message("history.diff_cut");
  return diff;
}

}  // namespace quendral::vcs
