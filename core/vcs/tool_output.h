#pragma once
// Running a version-control command and taking what it printed: to its end
// (checked_output), or up to a byte cap (run_tool_output).

#include <cstdint>
#include <string>

#include "core/base/result.h"
#include "core/platform/child_process.h"
#include "core/platform/process_command.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

// The command as it is started: inside a Flatpak sandbox its environment
// changes travel to the host program as options; streams and process group
// stay as the command set them.
ProcessCommand for_the_host(const ProcessCommand& command);

// Runs the command to its end, both outputs captured (standard error up to
// 64 KiB) and read as they come, with no time limit.
Result<CapturedOutput> run_to_end(const ProcessCommand& command);

// Standard output of a command that ran to its end and exited with status
// 0. Otherwise the error is its standard error, trimmed, or "git failed"
// when it wrote none.
Result<std::string> checked_output(const ProcessCommand& command);

// The error of a failed run: its standard error trimmed, or "git failed".
Error tool_failed(std::string_view standard_error);

// Standard output up to `cap` bytes. Both outputs are read at once, so a
// child that fills its error pipe first never waits for ever. Past the cap
// the child is killed and the bytes come back cut; otherwise the child must
// exit with status 0, or its standard error (or exit status) is the error.
Result<FileBytes> run_tool_output(const ProcessCommand& command, std::uint64_t cap);

}  // namespace quendral::vcs
