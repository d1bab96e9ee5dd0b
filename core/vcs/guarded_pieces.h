#pragma once
// A log command whose output is read while it runs, for a time limit at
// most: the reading waits for the pipe only until the limit, and once it
// ends (the output's end, the reader's own stop, or the limit) the
// command's whole process group is killed and the command reaped. The
// reader keeps what it read. A log of a huge history is so cut at the limit
// instead of holding its caller, and a command that hangs is never left
// behind.

#include <chrono>
#include <functional>
#include <string_view>

#include "core/base/result.h"
#include "core/platform/child_process.h"
#include "core/platform/process_command.h"

namespace quendral::vcs {

inline constexpr std::chrono::milliseconds kLogLimit{4000};

// Runs `command` with its standard output read in pieces ended by NUL while
// it writes (standard error on the null device), for `limit` at most; each
// piece goes to `piece` without its NUL. True when the limit cut the run
// short (a piece the limit cut in two is not handed over); the start error,
// "no output", or a read error.
Result<bool> read_guarded_pieces(ProcessCommand command, std::chrono::milliseconds limit,
                                 const std::function<void(std::string_view)>& piece);
// The same while `piece` answers true: its first false ends the reading,
// and the command is stopped at once.
Result<bool> read_guarded_pieces_until(ProcessCommand command, std::chrono::milliseconds limit,
                                       const std::function<bool(std::string_view)>& piece);

}  // namespace quendral::vcs
