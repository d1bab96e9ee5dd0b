/*
 * Runs a command with both outputs on pipes and turns its end into a result or an error. All
 * public runners go through run_capped, which polls the two pipes together and then waits for the
 * child or, past the cap, kills it. run_to_end lifts the cap and hands back the status as it is,
 * checked_output adds the test for success, and run_tool_output accepts a cut result as a valid
 * answer.
 */
#include "core/vcs/tool_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>

#include "core/base/utf8.h"
#include "core/platform/detached_start.h"
#include "core/platform/host_command.h"
#include "core/text/white_space.h"

namespace quendral::vcs {
namespace {

constexpr std::size_t kErrorLimit = CapturedOutput::kStderrLimit;

std::string trimmed_text(std::string_view bytes) {
  return std::string(trim_white_space(to_valid_utf8(bytes)));
}

// One output pipe read as the child runs.
struct PipeReader {
  // -1 once the pipe has ended or failed, which takes the reader out of the poll loop.
  int fd = -1;
  std::string data;
  std::size_t keep = 0;  // bytes kept; more is read and dropped

  bool open() const { return fd >= 0; }
  // Reads what is there; false on a read error other than an interruption.
  bool read_some() {
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // With 65536 to keep and 60000 held, a read of 10000 bytes adds 5536. The rest is dropped,
      // but reading goes on so that the child never blocks on a full pipe.
      const std::size_t room = keep - std::min(keep, data.size());
      data.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    ::close(fd);
    fd = -1;
    return n == 0;
  }
};

}  // namespace

ProcessCommand for_the_host(const ProcessCommand& command) {
  ProcessCommand out = forward_env_to_host(command);
  // Set again from the command, so that they hold whatever forward_env_to_host leaves in them.
  out.stdin_mode = command.stdin_mode;
  out.stdout_mode = command.stdout_mode;
  out.stderr_mode = command.stderr_mode;
  out.process_group = command.process_group;
  if (out.program == "flatpak-spawn") out.env = command.env;
  return out;
}

namespace {

// What a run printed and how it ended.
struct Drained {
  std::string out;
  std::string err;
  bool cut = false;  // standard output passed the cap: the child was killed
  int status = 0;    // the wait status, when not cut
};

// Starts the command with both outputs on pipes and reads them at once
// until both end, then waits for the child; past `cap` bytes of standard
// output the child is killed instead.
Result<Drained> run_capped(const ProcessCommand& command, std::uint64_t cap) {
  ProcessCommand started = for_the_host(command);
  // These three override whatever the caller chose.
  started.stdout_mode = StdioMode::Pipe;
  started.stderr_mode = StdioMode::Pipe;
  started.process_group = 0;
  Result<Child> spawned = spawn(started);
  if (!spawned) return std::move(spawned).error();
  Child& child = *spawned;
  if (child.stdout_fd() < 0) {
    kill_process_group(child);
    return Error::message("vcs.no_output");
  }

  // One byte more than the cap tells a full output from a longer one: with a cap of 10, ten bytes
  // are complete and an eleventh means cut. The maximum stays as it is, since adding 1 would wrap
  // to 0.
  const std::uint64_t want = cap == std::numeric_limits<std::uint64_t>::max() ? cap : cap + 1;
  // The descriptors now belong to this function, so every early return inside the loop calls
  // close_both first.
  PipeReader out{child.release_stdout(), {}, static_cast<std::size_t>(std::min<std::uint64_t>(want, SIZE_MAX))};
  PipeReader err{child.release_stderr(), {}, kErrorLimit};
  auto close_both = [&] {
    for (PipeReader* r : {&out, &err})
      if (r->open()) {
        ::close(r->fd);
        r->fd = -1;
      }
  };

  while (out.open() || err.open()) {
    pollfd fds[2];
    PipeReader* owners[2];
    nfds_t n = 0;
    for (PipeReader* r : {&out, &err})
      if (r->open()) {
        fds[n] = pollfd{r->fd, POLLIN, 0};
        owners[n++] = r;
      }
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      close_both();
      kill_process_group(child);
      return Error::os(e, "poll");
    }
    for (nfds_t i = 0; i < n; ++i) {
      // Any event leads to a read, a hang-up included, because only the read finds the end of file
      // and closes the pipe.
      if (fds[i].revents == 0) continue;
      // A failed read of standard error only ends that pipe; one of standard output ends the run,
      // as its bytes are the answer.
      if (!owners[i]->read_some() && owners[i] == &out) {
        const int e = errno;
        close_both();
        kill_process_group(child);
        return Error::os(e, "read");
      }
    }
    if (out.data.size() > cap) {
      out.data.resize(static_cast<std::size_t>(cap));
      close_both();
      kill_process_group(child);
      // The 0 here is no exit status, so callers look at `cut` first.
      return Drained{std::move(out.data), std::move(err.data), true, 0};
    }
  }
  Result<int> status = child.wait();
  if (!status) return std::move(status).error();
  return Drained{std::move(out.data), std::move(err.data), false, *status};
}

}  // namespace

Result<CapturedOutput> run_to_end(const ProcessCommand& command) {
  // No output can be longer than this cap, so `cut` stays false and is not checked.
  Result<Drained> run = run_capped(command, std::numeric_limits<std::uint64_t>::max());
  if (!run) return std::move(run).error();
  CapturedOutput out;
  out.out = std::move(run->out);
  out.err = std::move(run->err);
  out.status = run->status;
  return out;
}

Error tool_failed(std::string_view standard_error) {
  std::string text = trimmed_text(standard_error);
  if (text.empty()) return Error::message("vcs.git_failed");
  return Error::message("runner.program_said", {{"text", std::move(text)}});
}

Result<std::string> checked_output(const ProcessCommand& command) {
  Result<CapturedOutput> run = run_to_end(command);
  if (!run) return std::move(run).error();
  if (!run->success()) return tool_failed(run->err);
  return std::move(run->out);
}

Result<FileBytes> run_tool_output(const ProcessCommand& command, std::uint64_t cap) {
  Result<Drained> run = run_capped(command, cap);
  if (!run) return std::move(run).error();
  if (run->cut) return FileBytes{std::move(run->out), true};
  if (wait_status_success(run->status)) return FileBytes{std::move(run->out), false};
  std::string text = trimmed_text(run->err);
  // Unlike tool_failed, a silent failure is reported here by its exit status.
  if (text.empty()) return exit_status_error(run->status);
  return Error::message("runner.program_said", {{"text", std::move(text)}});
}

}  // namespace quendral::vcs
