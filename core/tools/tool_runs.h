#pragma once
// One run of an outside tool that makes a file, supervised until it ends or
// is stopped, its error lines shown as they come; and the cleaning of tool
// output lines for display. The file it made is accepted through
// check_conversion_result (conversion_result.h).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/channel.h"
#include "core/base/owned_fd.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/platform/process_command.h"
#include "core/tools/conversion_result.h"

namespace quendral {

class Child;

// A prepared tool command: a container run (container_run_command, with the
// container's name and its runtime) or an installed tool
// (low_priority_command, no name).
struct ToolCommand {
  ProcessCommand command;
  std::optional<std::string> container_name;
  std::optional<std::filesystem::path> runtime;
};

// Standard output copied into a file stops at this many bytes: reaching it
// means the result did not fit.
inline constexpr std::uint64_t kToolOutputCap = 536870913;

// Runs the tool: `input` (when given) is written to its standard input,
// its standard output goes to `output` (when given), and each cleaned line
// of its error output reaches `status` as it comes. A set stop flag kills its
// process group (and the named container): "export.stopped". A failure gives
// its last six error lines, else "convert.failed" with the exit status; an
// output that could not be written or did not fit, "convert.no_result".
Status run_export_tool(ToolCommand tool, std::optional<std::string> input,
                       std::optional<std::filesystem::path> output, const StopFlag& stop,
                       const std::function<void(const std::string&)>& status);

// Thread body: the pipe's lines, cleaned, the empty ones dropped; ends at
// the pipe's end or when the receiver is gone, and closes the pipe.
void read_tool_lines(int fd, Sender<std::string> lines);

// The receiving end of the child's error lines: its standard-error pipe,
// taken over, read by a detached thread in pieces of 4096 bytes, cut at CR
// and LF, each line cleaned and the empty ones dropped. A child without that
// pipe gives a channel that is already closed.
Receiver<std::string> stderr_line_channel(Child& child);

// A running tool as its caller waits on it: its error lines as they come,
// and its end as it comes, not on the next tick of a clock.
class ToolWatch {
 public:
  // `lines` is the tool's stderr_line_channel.
  ToolWatch(Child& child, Receiver<std::string>& lines) : child_(child), lines_(lines) {}
  struct Turn {
    std::optional<std::string> line;  // the next error line, when one came
    bool ended = false;               // the tool has ended (and is reaped)
  };
  // Waits at most `step` for the next line; once the tool's standard error
  // has closed, that long for the tool's end itself. An error when waiting
  // for the tool fails.
  Result<Turn> next(std::chrono::milliseconds step);

 private:
  Child& child_;
  Receiver<std::string>& lines_;
  bool lines_open_ = true;
};

// A line of tool output without terminal escapes and control characters,
// trimmed.
std::string clean_tool_line(std::string_view text);

}  // namespace quendral
