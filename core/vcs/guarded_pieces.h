#pragma once
// A log command whose output is read while it runs, under the guard of
// core/platform/child_guard.h: the guard kills the command's process group
// as soon as the reading ends, or when the time limit runs out first, and
// reaps it. The reader then meets the end of the pipe and keeps what it
// read. A log of a huge history is so cut at the limit instead of holding
// its caller.

#include <chrono>
#include <functional>
#include <string_view>

#include "core/base/result.h"
#include "core/platform/child_guard.h"
#include "core/platform/child_process.h"
#include "core/platform/process_command.h"

namespace quendral::vcs {

inline constexpr std::chrono::milliseconds kLogLimit = kChildGuardLimit;

// Runs `command` with its standard output read in pieces ended by NUL while
// it writes (standard error on the null device), under a guard with
// `limit`; each piece goes to `piece` without its NUL. True when the limit
// cut the run short; the start error, "no output", or a read error.
Result<bool> read_guarded_pieces(ProcessCommand command, std::chrono::milliseconds limit,
                                 const std::function<void(std::string_view)>& piece);
// The same while `piece` answers true: its first false ends the reading,
// and the guard stops the child at once.
Result<bool> read_guarded_pieces_until(ProcessCommand command, std::chrono::milliseconds limit,
                                       const std::function<bool(std::string_view)>& piece);

}  // namespace quendral::vcs
