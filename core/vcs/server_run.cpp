/*
 * Runs a command-line tool in its own process group and hands its output to a callback under a
 * byte cap and a time limit. run_server_tool spawns the child, reads both pipes in a poll loop,
 * waits for the exit, kills the group if the run was broken off, and reaps the child last. The
 * functions after it supply the sink and turn the outcome into a value or an error. A run that
 * broke off or was too slow is an error result; a tool that exited badly is an outcome with
 * `completed` false.
 */
#include "core/vcs/server_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/platform/child_process.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace {

using Clock = std::chrono::steady_clock;

// Whether the child has ended, without reaping it: a leader left as a zombie
// keeps its pid, so its group id cannot pass to a stranger before we kill it.
bool has_ended(pid_t pid) {
  // Zeroed because under WNOHANG a child that is still running leaves si_pid at 0, which the
  // comparison below relies on. ECHILD means there is no such child left to wait for, so it counts
  // as ended.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// What is waiting in a pipe, without blocking; false at its end or on an error.
bool drain_available(int fd, std::string& into, std::size_t limit) {
  char buffer[8192];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return true;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Bytes beyond the limit are still read and then dropped, so a talkative tool does not stall
    // on a full pipe. With 65000 of 65536 bytes held, a read of 8192 adds 536.
    const std::size_t room = into.size() < limit ? limit - into.size() : 0;
    into.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
  }
}

Error failed_error(const std::string& message) {
  if (message.empty()) return Error::message("vcs.server_failed");
  return Error::message(Message::as_is(message));
}

}  // namespace

std::string stderr_message(std::string_view bytes) {
  const std::string text = to_valid_utf8(bytes);
  // Trimming the whole text first keeps a final newline from making the last line empty:
  // "one\ntwo\n" gives "two".
  std::string_view all = trim(text);
  const std::size_t newline = all.rfind('\n');
  std::string_view last = newline == std::string_view::npos ? all : all.substr(newline + 1);
  if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
  return std::string(trim(last));
}

Result<ServerRunOutcome> run_server_tool(ProcessCommand command, const ServerSink& sink, std::uint64_t cap,
                                         std::chrono::milliseconds limit) {
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Pipe;
  command.process_group = 0;
  command.set_env("LC_ALL", "C");
  Result<Child> started = spawn(for_the_host(command));
  if (!started) return std::move(started).error();
  Child child = std::move(*started);
  const Clock::time_point deadline = Clock::now() + limit;
  if (child.stdout_fd() < 0) return Error::message("vcs.no_output");

  const int out_fd = child.stdout_fd();
  int err_fd = child.stderr_fd();
  std::string err;
  std::uint64_t taken = 0;
  bool cut = false;
  bool timed_out = false;
  std::optional<Error> failure;
  char buffer[8192];

  // Standard output until its end, the cap, a failure or the deadline;
  // standard error is read beside it so that the tool never waits on it.
  while (true) {
    const auto now = Clock::now();
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    // The remaining time was rounded down to milliseconds, so one is added back: with 0.4 ms left,
    // a timeout of 0 would make the loop spin until the deadline.
    const int ready = ::poll(fds, err_fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left + 1, 1000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = Error::os(errno, "poll");
      break;
    }
    // A pipe at its end is closed and left out of the next poll, since it would otherwise report
    // an event at once each time.
    if (err_fd >= 0 && fds[1].revents != 0 && !drain_available(err_fd, err, kServerStderrLimit)) {
      child.close_stderr();
      err_fd = -1;
    }
    if (fds[0].revents == 0) continue;
    const std::uint64_t room = cap - taken;
    // At the cap one more byte is asked for, to tell output that just fits from output that is
    // longer. With a cap of 10000, full reads take 8192 and 1808 bytes; then reading 0 means
    // complete and reading 1 means cut. That extra byte is neither counted nor passed to the sink,
    // so `taken` stays within `cap` and the subtraction above cannot wrap.
    const std::size_t want = room == 0 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof buffer));
    const ssize_t n = ::read(out_fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = Error::os(errno, "read");
      break;
    }
    if (n == 0) break;
    if (room == 0) {
      cut = true;
      break;
    }
    taken += static_cast<std::uint64_t>(n);
    if (!sink(std::string_view(buffer, static_cast<std::size_t>(n)))) {
      failure = Error::os(errno != 0 ? errno : EIO, "write");
      break;
    }
  }
  child.close_stdout();

  // The end of output: the tool gets until the deadline to exit, looked at
  // every 5 ms. A cut, a failure or the deadline ends it and all it started.
  if (!cut && !failure && !timed_out) {
    while (!has_ended(child.pid())) {
      if (Clock::now() >= deadline) {
        timed_out = true;
        break;
      }
      if (err_fd >= 0 && !drain_available(err_fd, err, kServerStderrLimit)) {
        child.close_stderr();
        err_fd = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // This has to stay before wait, which reaps the child and frees the group number. The negative
  // pid addresses the whole group.
  if (cut || failure || timed_out) ::kill(-child.pid(), SIGKILL);
  if (err_fd >= 0) {
    // Picks up what the tool wrote between the last look and its end, so that the closing error
    // line is not lost.
    drain_available(err_fd, err, kServerStderrLimit);
    child.close_stderr();
  }
  Result<int> status = child.wait();

  if (!status) return std::move(status).error();
  if (failure) return *failure;
  if (timed_out) return Error::message("vcs.server_slow");
  ServerRunOutcome outcome;
  // A cut run was killed, so its exit status is no success and the flag has to count on its own.
  if (wait_status_success(*status) || cut) {
    outcome.completed = true;
    outcome.cut = cut;
    return outcome;
  }
  outcome.message = stderr_message(err);
  return outcome;
}

Result<ServerOutput> run_server_output(ProcessCommand command, std::uint64_t cap, std::chrono::milliseconds limit) {
  ServerOutput output;
  Result<ServerRunOutcome> run = run_server_tool(
      std::move(command),
      [&](std::string_view piece) {
        output.bytes.append(piece);
        return true;
      },
      cap, limit);
  if (!run) return std::move(run).error();
  if (run->completed) {
    output.cut = run->cut;
    return output;
  }
  if (!output.bytes.empty()) return output;
  return failed_error(run->message);
}

Result<ServerOutput> run_server_output_strict(ProcessCommand command, std::uint64_t cap,
                                              std::chrono::milliseconds limit) {
  ServerOutput output;
  Result<ServerRunOutcome> run = run_server_tool(
      std::move(command),
      [&](std::string_view piece) {
        output.bytes.append(piece);
        return true;
      },
      cap, limit);
  if (!run) return std::move(run).error();
  if (!run->completed) return failed_error(run->message);
  output.cut = run->cut;
  return output;
}

Status run_server_tool_capped(ProcessCommand command, int fd, std::string_view display_name, std::uint64_t cap,
                              std::chrono::milliseconds limit) {
  const std::uint64_t used = std::min(cap, kServerFileCap);
  Result<ServerRunOutcome> run = run_server_tool(
      std::move(command),
      [fd](std::string_view piece) {
        // One write may take only part of the piece, so the rest is offered again until nothing is
        // left.
        while (!piece.empty()) {
          const ssize_t n = ::write(fd, piece.data(), piece.size());
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return false;
          piece.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
      },
      used, limit);
  if (!run) return std::move(run).error();
  if (!run->completed) return failed_error(run->message);
  if (!run->cut) return {};
  // A cut below the fixed limit means that the caller's own `cap` was the smaller one, hence the
  // separate error.
  if (cap < kServerFileCap) return Error::message("drag.too_much");
  return Error::message("vcs.larger_than_gb", {{"name", to_valid_utf8(display_name)}});
}

}  // namespace quendral::vcs
