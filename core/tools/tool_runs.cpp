/*
 * Supervises a child process whose streams are served by separate threads, so that a full pipe in
 * one direction cannot hold up the others. One thread feeds the input, one copies standard output
 * to a file, and one cleans error lines and sends them through a channel. The calling thread takes
 * those lines through ToolWatch, reports them and looks at the stop flag after each turn. Once the
 * child has ended, late error lines are drained and the copier is joined before the exit status is
 * judged.
 */
#include "core/tools/tool_runs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <future>
#include <thread>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/platform/child_process.h"
#include "core/platform/detached_start.h"
#include "core/platform/pipe_feed.h"
#include "core/platform/regular_file.h"
#include "core/tools/container_run.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeptLines = 12;
// How long a wait for the tool may last before the stop is looked at again.
constexpr std::chrono::milliseconds kStopCheck{50};
constexpr std::size_t kShownLines = 6;

// Copies the tool's standard output into `target`: true when everything
// fitted under the cap and was written.
bool copy_output(int fd, fs::path target) {
  // Owned from the start, so every return closes the read end; a tool that is still writing then
  // meets a broken pipe.
  OwnedFd from(fd);
  OwnedFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  char buffer[8192];
  if (!to.is_open()) {
    // Nowhere to put it: the output is still read, so the tool is not cut
    // short by a broken pipe, and the run ends without a result.
    while (true) {
      const ssize_t n = ::read(from.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
    }
  }
  std::uint64_t total = 0;
  while (total < kToolOutputCap) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, kToolOutputCap - total));
    const ssize_t n = ::read(from.get(), buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    std::size_t written = 0;
    while (written < static_cast<std::size_t>(n)) {
      const ssize_t w = ::write(to.get(), buffer + written, static_cast<std::size_t>(n) - written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      written += static_cast<std::size_t>(w);
    }
  }
  // Reads stop at the cap, so a total equal to it means there may be more. The largest output
  // accepted is 536870912 bytes, one below the cap.
  return total < kToolOutputCap;
}

void keep_line(std::deque<std::string>& kept, std::string line) {
  kept.push_back(std::move(line));
  if (kept.size() > kKeptLines) kept.pop_front();
}

}  // namespace

std::string clean_tool_line(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  auto next_length = [&](std::size_t i) {
    const Utf8Sequence seq = decode_utf8_at(text, i);
    return seq.length == 0 ? std::size_t{1} : seq.length;
  };
  while (at < text.size()) {
    if (text[at] == '\x1b' && at + 1 < text.size()) {
      std::size_t i = at + 1;
      // For an escape followed by "[31mred", the scan passes the digits, takes "m" as the final
      // byte and leaves "red". Without a final byte only the escape and the bracket are dropped.
      if (text[i] == '[') {
        std::size_t j = i + 1;
        while (j < text.size() && text[j] >= 0x30 && text[j] <= 0x3F) ++j;
        while (j < text.size() && text[j] >= 0x20 && text[j] <= 0x2F) ++j;
        if (j < text.size() && text[j] >= 0x40 && text[j] <= 0x7E) {
          at = j + 1;
          continue;
        }
      } else if (text[i] == ']') {
        // This form runs to a BEL or to an escape and backslash. Another escape also ends it and
        // is then read afresh; with no end, the rest of the text goes.
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != '\x07' && text[j] != '\x1b') ++j;
        if (j < text.size() && text[j] == '\x07') ++j;
        else if (j + 1 < text.size() && text[j] == '\x1b' && text[j + 1] == '\\') j += 2;
        at = j;
        continue;
      }
      // An escape and any one other character.
      at = i + next_length(i);
      continue;
    }
    const Utf8Sequence seq = decode_utf8_at(text, at);
    const std::size_t length = seq.length == 0 ? 1 : seq.length;
    // A malformed byte is judged as U+FFFD, so it is not taken for a control character and is
    // copied as it is.
    const char32_t c = seq.length == 0 ? 0xFFFD : seq.code_point;
    if (!(c < 0x20 || (c >= 0x7F && c <= 0x9F))) out.append(text.substr(at, length));
    at += length;
  }
  return std::string(trim(out));
}

void read_tool_lines(int fd, Sender<std::string> lines) {
  OwnedFd pipe(fd);
  std::string pending;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending += to_valid_utf8(std::string_view(buffer, static_cast<std::size_t>(n)));
    std::size_t end = 0;
    while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
      std::string line = clean_tool_line(std::string_view(pending).substr(0, end));
      pending.erase(0, end + 1);
      if (!line.empty() && !lines.send(std::move(line))) return;
    }
  }
  std::string line = clean_tool_line(pending);
  if (!line.empty()) lines.send(std::move(line));
}

Receiver<std::string> stderr_line_channel(Child& child) {
  auto [sender, receiver] = make_channel<std::string>();
  const int fd = child.release_stderr();
  // With no pipe the sender is destroyed on return, which closes the channel. Detaching lets the
  // caller finish even while a descendant holds the pipe open.
  if (fd >= 0) std::thread(read_tool_lines, fd, std::move(sender)).detach();
  return std::move(receiver);
}

Result<ToolWatch::Turn> ToolWatch::next(std::chrono::milliseconds step) {
  Turn turn;
  if (lines_open_) {
    std::string line;
    const RecvStatus got = lines_.recv_for(line, step);
    if (got == RecvStatus::Value) turn.line = std::move(line);
    else if (got == RecvStatus::Closed) lines_open_ = false;
  }
  // While the channel is open, recv_for has already used the step, so the child is only polled.
  // The turn that finds it closed goes on to wait for the child.
  Result<bool> ended = lines_open_ ? child_.try_wait() : child_.wait_for(step);
  if (!ended) return std::move(ended).error();
  turn.ended = *ended;
  return turn;
}

Status run_export_tool(ToolCommand tool, std::optional<std::string> input, std::optional<fs::path> output,
                       const StopFlag& stop, const std::function<void(const std::string&)>& status) {
  ProcessCommand& command = tool.command;
  command.stdin_mode = input ? StdioMode::Pipe : StdioMode::Null;
  command.stdout_mode = output ? StdioMode::Pipe : StdioMode::Null;
  command.stderr_mode = StdioMode::Pipe;
  command.stderr_fd.reset();
  // A group of its own lets kill_process_group reach what the tool started without reaching this
  // program.
  command.process_group = 0;
  Result<Child> started = spawn(command);
  if (!started) return std::move(started).error();
  Child child = std::move(started).value();

  if (input) {
    // The feeder gets its own descriptor and the child's copy is closed at once, so the tool sees
    // the end of its input when the feeder closes. Writing here instead could block before anyone
    // reads the output.
    const int fd = ::dup(child.stdin_fd());
    child.close_stdin();
    if (fd >= 0) std::thread(feed_pipe_and_close, fd, std::move(*input)).detach();
  }
  std::optional<std::future<bool>> copied;
  std::thread copier;
  if (output) {
    std::packaged_task<bool(int, fs::path)> task(copy_output);
    copied = task.get_future();
    copier = std::thread(std::move(task), child.release_stdout(), *output);
  }
  Receiver<std::string> receiver = stderr_line_channel(child);

  // The stop is looked at every kStopCheck at least.
  std::deque<std::string> kept;
  ToolWatch watch(child, receiver);
  while (true) {
    Result<ToolWatch::Turn> turn = watch.next(kStopCheck);
    if (turn && turn->line) {
      status(*turn->line);
      keep_line(kept, std::move(*turn->line));
    }
    if (stop.requested()) {
      kill_process_group(child);
      if (tool.container_name && tool.runtime) kill_container(*tool.runtime, *tool.container_name);
      // A std::thread destroyed while joinable ends the program, and joining could wait for a
      // descendant that still holds the output open.
      if (copier.joinable()) copier.detach();
      return Error::message("export.stopped");
    }
    if (!turn) {
      kill_process_group(child);
      if (copier.joinable()) copier.detach();
      return std::move(turn).error();
    }
    if (turn->ended) break;
  }
  // The lines still on their way: the reader ends at the pipe's end, which a
  // descendant that keeps it open may hold back for at most kPipeGrace.
  const auto grace_end = std::chrono::steady_clock::now() + kPipeGrace;
  while (true) {
    std::string line;
    const RecvStatus got = receiver.try_recv(line);
    if (got == RecvStatus::Value) {
      // Late lines count for the failure text but no longer reach status.
      keep_line(kept, std::move(line));
      continue;
    }
    if (got == RecvStatus::Closed || std::chrono::steady_clock::now() >= grace_end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool fitted = true;
  if (copier.joinable()) {
    copier.join();
    fitted = copied->get();
  }
  const int wait_status = child.status().value_or(0);
  // The exit status comes first: a tool that failed reports its own error lines even when its
  // output was cut short.
  if (wait_status_success(wait_status)) {
    if (!fitted) return Error::message("convert.no_result");
    return {};
  }
  std::string last;
  // With 12 lines kept this starts at index 6, with four at 0. Empty lines were never sent, so an
  // empty text below means that no error line was kept.
  const std::size_t from = kept.size() > kShownLines ? kept.size() - kShownLines : 0;
  for (std::size_t i = from; i < kept.size(); ++i) {
    if (!last.empty()) last += '\n';
    last += kept[i];
  }
  if (!last.empty()) return Error::message(Message::as_is(last));
  return Error::message("convert.failed", {error_arg("status", exit_status_error(wait_status))});
}

}  // namespace quendral
