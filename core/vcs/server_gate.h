#pragma once
// The gate in front of every Subversion and CVS server command: a server is
// asked only after the user's yes for that very server, and only when the
// server's program is installed. Also the refusals the two backends share.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/result.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

// Whether the user said yes to the server: the yes is kept in state.json
// (`history_servers`), read again at each ask. Membership is an exact byte
// comparison.
bool server_is_allowed(std::string_view server);

enum class ServerSystem { Subversion, Cvs };

// "Subversion" or "CVS"; "svn" or "cvs".
std::string_view server_system_name(ServerSystem system);
std::string_view server_program(ServerSystem system);

// "vcs.server_not_asked" naming the server.
Error server_not_asked_error(std::string_view server);
// "vcs.on_server": what the system keeps on its server only.
Error on_server_error(ServerSystem system);
// Nothing when the system's program is found on PATH; otherwise records the
// missing program for the notices and answers "notice.wc_tool_missing".
Status require_server_tool(ServerSystem system);
// "history.not_in_commit"; an empty path is shown as ".".
Error not_in_commit_error(std::string_view path, std::string_view rev);
// "vcs.no_commit" with the revision text as given.
Error no_commit_error(std::string_view rev);
// A diff whose reading was cut carries the note that says so.
CommitDiff mark_diff_cut(std::string bytes, bool cut);

}  // namespace quendral::vcs
