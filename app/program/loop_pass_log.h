#pragma once
// The log of slow run-loop passes, kept by test builds (the CMake option
// QUENDRAL_LOOP_PASS_LOG): a pass that works longer than 50 ms, from the
// end of one wait for input to the start of the next (a hand-over of the
// terminal does not count), is written as one line with what it did. Its
// work is the processor time the loop's thread used: on a machine shared
// with other work (a test suite run in parallel, a sanitizer build) the
// time it stood ready while others ran, or was held by the system (a page
// brought in, a lock of the allocator while threads start) is the
// machine's and would make the log say what the program does not; the
// line names both beside the work, and the listing wait of a listing
// asked for, which uses no processor. What the pass did: the
// keys, mouse events and pastes it handled, the jobs whose results it
// applied, the frame. The line goes to the file QUENDRAL_SLOW_PASS_LOG
// names, else to "slow-passes.log" in the program's data folder, beside
// state.json; the tmux checks of the test suite fail on any such line.
// QUENDRAL_SLOW_PASS_MS sets another bound (a benchmark that wants the
// longest pass of a stretch of time logs every pass from 1 ms). Each line
// carries the time its pass ended on the monotonic clock. Other builds
// keep no log and measure nothing.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

class Jobs;

// Whether this build keeps the log.
bool loop_pass_log_built();

class LoopPassLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kSlowPass{50};

  // `file`: where slow passes go; none keeps no log.
  explicit LoopPassLog(std::optional<std::filesystem::path> file,
                       std::chrono::milliseconds slow = kSlowPass);
  // The log of this build: the file named above in a test build, none in
  // any other.
  static LoopPassLog for_this_build();

  bool on() const { return file_.has_value(); }
  // A pass begins (the wait for input has ended).
  void begin();
  // The work since the last mark was `what`; named when it took a
  // millisecond or more, or when `always` (an event the pass handled).
  void mark(std::string_view what, bool always = false);
  // The same for the pump's pass over the jobs: the jobs that took their
  // time are named.
  void mark_jobs(const Jobs& jobs);
  // What happened since the last mark is not the loop's work (a command
  // ran in the terminal): it is left out.
  void skip();
  // `waited` of the time since the last mark was one of the loop's own
  // waits (a listing asked for, up to the listing wait): it is named when
  // the pass is slow all the same.
  void leave_out(std::chrono::nanoseconds waited);
  // The pass ends (a wait for input begins): a slow one is written.
  void end();

 private:
  std::optional<std::filesystem::path> file_;
  std::chrono::milliseconds slow_;
  Clock::time_point began_{};
  std::chrono::nanoseconds queued_at_begin_{};
  std::chrono::nanoseconds processor_at_begin_{};
  std::chrono::nanoseconds processor_at_last_{};
  std::chrono::nanoseconds processor_left_out_{};
  Clock::time_point last_{};
  Clock::duration left_out_{};
  Clock::duration listing_waits_{};
  std::string parts_;
  int named_ = 0;
};

// A key as the log names it: "Ctrl+F5", "Enter", "q", with the action it
// is bound to, when one is given.
std::string describe_key_for_log(bool ctrl, bool alt, bool shift, std::string_view key, std::string_view action);

}  // namespace quendral
