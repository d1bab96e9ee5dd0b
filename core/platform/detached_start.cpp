/*
 * Starts a program with only its standard error connected, polls it through a short watch period
 * and then lets it run on. A child that ends in time has its result turned into success or an
 * error message by spawn_detached itself. One that outlasts the watch is moved, together with its
 * pipe, into a detached thread running reap_detached_child.
 */
#include "core/platform/detached_start.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/base/trim.h"
#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;
// One second in steps of 20 ms makes about 50 checks at most, so an early end is noticed within
// roughly one step.
constexpr std::chrono::seconds kWatch{1};
constexpr std::chrono::milliseconds kWatchStep{20};
constexpr std::size_t kComplaintLimit = 64 * 1024;

}  // namespace

Error exit_status_error(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    // The abbreviation comes without its prefix, so signal 9 gives "KILL" and the name "SIGKILL";
    // a signal without one is named by its number.
    const char* abbrev = ::sigabbrev_np(sig);
    const std::string name = abbrev != nullptr ? std::string("SIG") + abbrev : std::to_string(sig);
    std::vector<MessageArg> args{{"number", std::to_string(sig)}, {"name", name}};
    if (WCOREDUMP(wait_status)) return Error::message("runner.exit_signal_core", std::move(args));
    return Error::message("runner.exit_signal", std::move(args));
  }
  return Error::message("runner.exit_status", {{"code", std::to_string(WEXITSTATUS(wait_status))}});
}

void reap_detached_child(Child child) {
  // The descriptor is taken out of the child, so this function has to close it on each way out.
  int fd = child.release_stderr();
  char buf[4096];
  while (true) {
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      // While the child runs, wake now and then to reap it as soon as it ends.
      if (::poll(&p, 1, child.reaped() ? -1 : 100) > 0) {
        // The bytes are dropped, but they must be read: a program that writes a lot would
        // otherwise block on a full pipe.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
          ::close(fd);
          fd = -1;
        }
      }
    }
    if (!child.reaped()) {
      // With the pipe closed there is nothing left to poll, so a blocking wait will do. Otherwise
      // the condition tests whether try_wait failed, not whether the child has ended; reaped()
      // tells that below.
      if (fd < 0) {
        (void)child.wait();
      } else if (!child.try_wait()) {
        break;
      }
    }
    // Reaped: what remains is to drain the pipe for descendants that hold it.
    if (child.reaped() && fd < 0) break;
  }
  if (fd >= 0) ::close(fd);
}

Status spawn_detached(ProcessCommand command) {
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Null;
  command.stderr_mode = StdioMode::Pipe;
  auto started = TRY(spawn(command));
  Child child = std::move(started);
  const Clock::time_point start = Clock::now();
  while (true) {
    if (Clock::now() - start >= kWatch) {
      try {
        std::thread(reap_detached_child, std::move(child)).detach();
      } catch (...) {
        // No thread to watch it: let it run on unwatched rather than kill it.
        child.disown();
      }
      return {};
    }
    Result<bool> ended = child.try_wait();
    if (!ended) {
      child.close_stderr();
      return std::move(ended).error();
    }
    if (*ended) break;
    std::this_thread::sleep_for(kWatchStep);
  }
  // A missing status counts as 0 and therefore as success.
  const int status = child.status().value_or(0);
  if (wait_status_success(status)) {
    child.close_stderr();
    return {};
  }
  // Reached only after a failed exit. Output that is empty, blank or not valid UTF-8 falls through
  // to the exit status.
  std::string said = read_pipe_after_exit(child.release_stderr(), kComplaintLimit);
  if (!is_valid_utf8(said)) said.clear();
  said = std::string(trim(said));
  if (!said.empty()) return Error::message("runner.program_said", {{"text", said}});
  return exit_status_error(status);
}

}  // namespace quendral
