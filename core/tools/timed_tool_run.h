#pragma once
// A run of a converter's or a facts request's outside program on the job's
// thread: its container image made present first (ensure_tool_image), then
// the program watched until it ends (seen at once), the job is stopped or
// its time limit passes (each looked at within 100 ms)
// (run_tool_with_timeout). A run that must end
// early kills the program's whole process group and, in a container, the
// container by name before it returns. Progress and the program's error
// lines reach the caller as ToolEvents.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/platform/process_command.h"

namespace quendral {

// The newest output line of the pull of the tool's image.
struct PullLine {
  std::string_view text;
};
// How far the tool has got, 0 to 99.
struct Percent {
  std::uint8_t value = 0;
};
// One diagnostic line of the tool (a line of its error output that is no
// progress).
struct ToolLine {
  std::string_view text;
};
// The texts are borrowed for the call; a caller that keeps one copies it.
using ToolEvent = std::variant<PullLine, Percent, ToolLine>;
using ToolEventSink = std::function<void(const ToolEvent&)>;

// How long the tool's input lasts, in seconds, for its percentages: known
// before the run, learned while it runs (asked again at each progress line
// until it answers: a probe that runs beside the tool), or never.
class WorkLength {
 public:
  WorkLength() = default;
  WorkLength(std::nullopt_t) {}
  WorkLength(double seconds) : known_(seconds) {}
  WorkLength(std::optional<double> seconds) : known_(seconds) {}
  explicit WorkLength(std::function<std::optional<double>()> later) : later_(std::move(later)) {}
  std::optional<double> now() const { return later_ ? later_() : known_; }

 private:
  std::optional<double> known_;
  std::function<std::optional<double>()> later_;
};

// A tool that runs in a container image.
struct ToolImage {
  std::filesystem::path runtime;
  std::string reference;
};

// A container started under a name, so that it can be killed by it.
struct RunningContainer {
  std::filesystem::path runtime;
  std::string name;
};

// Makes sure the image is on the machine, pulling it when missing and
// reporting each look at the pull (every 300 ms) as a PullLine. Nothing
// when the run may go on (no image, present, or pulled now); otherwise the
// error to show.
std::optional<Error> ensure_tool_image(const std::optional<ToolImage>& image, const StopFlag& stop,
                                       const ToolEventSink& on_event);

// Standard output kept by the runs of the geodata, KiCad and OpenSCAD tools.
inline constexpr std::size_t kToolStdoutLimit = 4194304;

// Runs `command` in a process group of its own with standard input on the
// null device, until it exits, `stop` is set or `timeout` passes; its end is
// seen as soon as its error output closes, stop and time-out within a round. Its error
// lines go through handle_tool_line; at most `stdout_limit` bytes of its
// standard output are kept and returned on a successful exit. A stop or a
// time-out kills the group (and `container` by name): "media.stopped" or
// "convert.timed_out". A failed exit gives its last six diagnostic lines,
// else "convert.failed" with the exit status.
Result<std::vector<std::uint8_t>> run_tool_with_timeout(ProcessCommand command,
                                                        const std::optional<RunningContainer>& container,
                                                        const StopFlag& stop,
                                                        std::optional<std::chrono::duration<double>> timeout,
                                                        const WorkLength& total_seconds,
                                                        const ToolEventSink& on_event, std::size_t stdout_limit);

// The diagnostic lines of one run, oldest first, at most twelve.
class ToolLineTail {
 public:
  static constexpr std::size_t kKept = 12;
  void add(std::string line);
  // The last `count` lines joined with "\n".
  std::string last(std::size_t count) const;
  std::size_t size() const { return lines_.size(); }

 private:
  std::vector<std::string> lines_;
};

// One error line of a run: ffmpeg's out_time_us progress becomes a Percent
// of `total_seconds` (nothing when the total is unknown), other key=value
// progress lines are dropped, anything else is a ToolLine kept in `tail`.
void handle_tool_line(std::string_view line, std::optional<double> total_seconds, const ToolEventSink& on_event,
                      ToolLineTail& tail);

}  // namespace quendral
