#pragma once
// Running svn or cvs against a server: the C locale, standard input from the
// null device, a byte cap on what is read, and a limit counted from the
// start after which the tool is killed together with everything it started
// (the ssh of svn+ssh or of CVS's ":ext:" keeps the pipes open otherwise).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/platform/process_command.h"

namespace quendral::vcs {

inline constexpr std::chrono::milliseconds kServerLimit{30000};
inline constexpr std::size_t kServerStderrLimit = 65536;

// How a server command ended when nothing went wrong on our side.
struct ServerRunOutcome {
  bool completed = false;  // exit status 0, or the output was cut at the cap
  bool cut = false;
  std::string message;     // when not completed: the last line of standard error, or empty
};

// Where standard output goes; false from the sink ends the run like a
// failed read.
using ServerSink = std::function<bool(std::string_view)>;

// Runs `command` as the leader of a new process group; standard output flows
// into `sink` in pieces of at most 8 KiB up to `cap` bytes, one byte more
// marking the output cut (the group is then killed at once). Past `limit`
// from the start the group is killed: "vcs.server_slow".
Result<ServerRunOutcome> run_server_tool(ProcessCommand command, const ServerSink& sink, std::uint64_t cap,
                                         std::chrono::milliseconds limit = kServerLimit);

// The last non-empty line of a tool's standard error, trimmed; empty when it
// said nothing.
std::string stderr_message(std::string_view bytes);

struct ServerOutput {
  std::string bytes;
  bool cut = false;
};

// Standard output up to `cap`. A failed run that printed something still
// counts (its output is used); one that printed nothing is its error.
Result<ServerOutput> run_server_output(ProcessCommand command, std::uint64_t cap,
                                       std::chrono::milliseconds limit = kServerLimit);
// The same, but every failed run is its error.
Result<ServerOutput> run_server_output_strict(ProcessCommand command, std::uint64_t cap,
                                              std::chrono::milliseconds limit = kServerLimit);

// Standard output written to the open file `fd` from its position, up to
// `cap` (at most 1 GiB). A cut is the error "drag.too_much" below 1 GiB,
// else "vcs.larger_than_gb" naming `display_name`; what was written stays.
inline constexpr std::uint64_t kServerFileCap = 1ull << 30;
Status run_server_tool_capped(ProcessCommand command, int fd, std::string_view display_name, std::uint64_t cap,
                              std::chrono::milliseconds limit = kServerLimit);

}  // namespace quendral::vcs
