/*
 * Runs an outside program while the calling thread stays in charge of its lines, the stop flag and
 * the clock. Slow or blocking work goes to helper threads: one pulls a missing image, another
 * drains standard output, and both hand their result or exception back through a future. Error
 * lines arrive over a channel and pass through handle_tool_line, which turns them into events and
 * keeps the last ones for a failure message. A caller with an image calls ensure_tool_image before
 * run_tool_with_timeout, which does not check for the image itself.
 */
#include "core/tools/timed_tool_run.h"

#include <charconv>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

#include "core/base/unexpected_error.h"
#include "core/platform/child_process.h"
#include "core/platform/detached_start.h"
#include "core/platform/host_command.h"
#include "core/tools/container_images.h"
#include "core/tools/container_run.h"
#include "core/tools/tool_runs.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kTimedRunRound{100};
constexpr std::chrono::milliseconds kTimedRunPullLook{300};
// Must not exceed ToolLineTail::kKept, or fewer lines than this would be there to show.
constexpr std::size_t kTimedRunShownLines = 6;
constexpr std::string_view kOutTimePrefix = "out_time_us=";

// The whole rest of `text` as a decimal number.
std::optional<double> whole_number(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the text: "12x" and "N/A" give nothing, and so does a leading
  // space, which from_chars does not skip.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint8_t percent_of(double microseconds, double total_seconds) {
  // 30,000,000 microseconds of a 120 second input give 25. The caller has made sure the total is
  // above zero.
  const double p = microseconds / 1'000'000.0 / total_seconds * 100.0;
  // from_chars also accepts "nan", and converting NaN or a negative value to an unsigned integer
  // is undefined, so both end here as 0.
  if (std::isnan(p) || p <= 0) return 0;
  if (p >= 99) return 99;
  return static_cast<std::uint8_t>(p);
}

Error timed_out_error(std::chrono::duration<double> timeout) {
  const double seconds = std::floor(timeout.count());
  // Whole seconds, rounded down: 90.7 is shown as 90 and half a second as 0.
  const std::uint64_t whole = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
  return Error::message("convert.timed_out", {{"seconds", std::to_string(whole)}});
}

// Kills the run's group, then its container by name.
void end_run(Child& child, const std::optional<RunningContainer>& container) {
  // The container's processes need not belong to the group of the runtime's client, so killing the
  // group alone could leave the container running.
  kill_process_group(child);
  if (container) kill_container(container->runtime, container->name);
}

}  // namespace

void ToolLineTail::add(std::string line) {
  lines_.push_back(std::move(line));
  if (lines_.size() > kKept) lines_.erase(lines_.begin());
}

std::string ToolLineTail::last(std::size_t count) const {
  std::string out;
  // With 12 lines kept and 6 asked for, this starts at index 6; with fewer lines than asked for,
  // at 0.
  const std::size_t from = lines_.size() > count ? lines_.size() - count : 0;
  for (std::size_t i = from; i < lines_.size(); ++i) {
    if (!out.empty()) out += '\n';
    out += lines_[i];
  }
  return out;
}

void handle_tool_line(std::string_view line, std::optional<double> total_seconds, const ToolEventSink& on_event,
                      ToolLineTail& tail) {
  if (line.size() >= kOutTimePrefix.size() && line.substr(0, kOutTimePrefix.size()) == kOutTimePrefix) {
    // A value that is no number, as in "out_time_us=N/A", falls through to the key=value test
    // below and is dropped there.
    if (std::optional<double> value = whole_number(line.substr(kOutTimePrefix.size()))) {
      if (total_seconds && *total_seconds > 0) on_event(Percent{percent_of(*value, *total_seconds)});
      return;
    }
  }
  // The space tells progress from prose: "frame=10" is dropped, while "bad option a=b" is shown
  // and kept.
  if (line.find('=') != std::string_view::npos && line.find(' ') == std::string_view::npos) return;
  on_event(ToolLine{line});
  tail.add(std::string(line));
}

std::optional<Error> ensure_tool_image(const std::optional<ToolImage>& image, const StopFlag& stop,
                                       const ToolEventSink& on_event) {
  if (!image) return std::nullopt;
  if (container_image_size(image->runtime, image->reference)) return std::nullopt;
  // The runtime, the reference and the stop flag are captured by value, so the worker does not
  // lean on the caller's `image`.
  std::packaged_task<Status()> pull([runtime = image->runtime, reference = image->reference, stop] {
    return pull_container_image(runtime, reference, stop);
  });
  std::future<Status> pulled = pull.get_future();
  std::thread worker(std::move(pull));
  // The stop flag is not looked at here; it went to the pull, and the loop ends when the pull
  // returns.
  while (pulled.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    const std::map<std::string, std::string> running = pulls_in_progress();
    if (auto it = running.find(image->reference); it != running.end() && !it->second.empty())
      on_event(PullLine{it->second});
    pulled.wait_for(kTimedRunPullLook);
  }
  worker.join();
  Status outcome = [&]() -> Status {
    try {
      // get() rethrows what the pull threw on its thread; it becomes an ordinary error here.
      return pulled.get();
    } catch (...) {
      return Error::message("convert.failed", {{"status", "pull"}});
    }
  }();
  if (outcome) return std::nullopt;
  return std::move(outcome).error();
}

Result<std::vector<std::uint8_t>> run_tool_with_timeout(ProcessCommand command,
                                                        const std::optional<RunningContainer>& container,
                                                        const StopFlag& stop,
                                                        std::optional<std::chrono::duration<double>> timeout,
                                                        const WorkLength& total_seconds,
                                                        const ToolEventSink& on_event, std::size_t stdout_limit) {
  command = forward_env_to_host(command);
  // The caller's stream settings are overridden, because the watch below depends on both pipes.
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Pipe;
  command.stderr_fd.reset();
  command.process_group = 0;
  Result<Child> started = spawn(command);
  if (!started) return std::move(started).error();
  Child child = std::move(started).value();

  Receiver<std::string> lines = stderr_line_channel(child);
  std::packaged_task<std::vector<std::uint8_t>(int)> keep_output(
      [stdout_limit](int fd) { return read_pipe_to_vec(stdout_limit, fd); });
  std::future<std::vector<std::uint8_t>> output = keep_output.get_future();
  // Standard output is drained on its own thread, since a tool facing a full pipe would block and
  // never exit.
  std::thread reader(std::move(keep_output), child.release_stdout());
  const Clock::time_point start = Clock::now();

  ToolLineTail tail;
  bool lines_ended = false;
  Clock::time_point next_look = start;
  while (true) {
    // The lines wake this thread as they come, and the error output's end
    // (the tool's exit, as a rule) at once; the stop flag and the clock are
    // looked at between lines and at least once a round.
    if (!lines_ended) {
      std::string line;
      const RecvStatus got = lines.recv_for(line, kTimedRunRound);
      if (got == RecvStatus::Value) handle_tool_line(line, total_seconds.now(), on_event, tail);
      lines_ended = got == RecvStatus::Closed;
      // A tool that floods its error output stays on this short path only until `next_look`, so
      // stop and time-out still get their turn.
      if (got == RecvStatus::Value && Clock::now() < next_look) continue;
    }
    const Clock::time_point now = Clock::now();
    next_look = now + kTimedRunRound;
    const bool timed_out = timeout && now > start && now - start > *timeout;
    if (timed_out || stop.requested()) {
      end_run(child, container);
      // Detached because something may still hold the pipe open and a join could wait for it. The
      // task holds its limit by value and uses nothing of this frame.
      reader.detach();
      // When both apply, the time-out is the error reported.
      return timed_out ? timed_out_error(*timeout) : Error::message("media.stopped");
    }
    // With its error output closed, the tool's end is waited for directly.
    Result<bool> ended = lines_ended ? child.wait_for(kTimedRunRound) : child.try_wait();
    if (!ended) {
      // Nothing of the run may outlive a wait that failed.
      end_run(child, container);
      reader.detach();
      return std::move(ended).error();
    }
    if (*ended) break;
  }
  // The lines still on their way: the pipe's end, which a descendant that
  // keeps it open may hold back, is waited for at most kPipeGrace.
  const Clock::time_point grace_end = Clock::now() + kPipeGrace;
  // The deadline is tested only when no line is waiting, so lines already queued are still handled
  // after it.
  while (true) {
    std::string line;
    const RecvStatus got = lines.try_recv(line);
    if (got == RecvStatus::Value) {
      handle_tool_line(line, total_seconds.now(), on_event, tail);
      continue;
    }
    if (got == RecvStatus::Closed || Clock::now() >= grace_end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reader.join();
  std::vector<std::uint8_t> bytes;
  // A reader's exception is held back until the exit status is known, so that a failed tool's own
  // words come first.
  std::optional<Error> output_lost;
  try {
    bytes = output.get();
  } catch (...) {
    output_lost = unexpected_error(std::current_exception());
  }
  const int wait_status = child.status().value_or(0);
  if (wait_status_success(wait_status)) {
    // A tool that ended well but whose output never arrived did nothing
    // the caller can use: never an empty success.
    if (output_lost) return std::move(*output_lost);
    return bytes;
  }
  std::string said = tail.last(kTimedRunShownLines);
  if (!said.empty()) return Error::message(Message::as_is(std::move(said)));
  return Error::message("convert.failed", {error_arg("status", exit_status_error(wait_status))});
}

}  // namespace quendral
