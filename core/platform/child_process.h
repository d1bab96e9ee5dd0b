#pragma once
// Starting children and collecting what they print, with a deadline after
// which a child is killed together with its process group. No run leaves a
// zombie behind, and a pid is signalled only while its child is unreaped, so
// a pid the system has handed to another process is never hit.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/platform/process_command.h"

namespace quendral {

// A started child: its pid, the parent's ends of the pipes that were asked
// for, and its wait status once reaped. Move-only. A Child dropped while still
// unreaped is killed with its group and reaped.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  bool valid() const { return pid_ > 0; }
  // True once the child has been waited for (or found already collected
  // elsewhere); from then on its pid belongs to nobody we know.
  bool reaped() const { return reaped_; }
  // The wait status, once reaped (nothing when it was collected elsewhere).
  std::optional<int> status() const { return status_; }
  bool leads_group() const { return leads_group_; }

  int stdin_fd() const { return stdin_fd_; }
  int stdout_fd() const { return stdout_fd_; }
  int stderr_fd() const { return stderr_fd_; }
  void close_stdin();
  void close_stdout();
  void close_stderr();
  // Hands a pipe end over to the caller, who then closes it.
  int release_stdout();
  int release_stderr();

  // A wait without blocking: true when the child has ended (it is then
  // reaped); an error when waiting fails.
  Result<bool> try_wait();
  // Waits at most `timeout` for the child to end: true as soon as it has (it
  // is then reaped), false once the time has passed. Where the system tells
  // of a child's end (a pidfd on Linux) this wakes at that end, not at the
  // next tick of a poll.
  Result<bool> wait_for(std::chrono::milliseconds timeout);
  // Waits until the child ends, and gives its wait status.
  Result<int> wait();
  // Gives up the child without waiting for it; its pipes are closed.
  void disown();

 private:
  friend Result<Child> spawn(const ProcessCommand& command);
  friend void kill_process_group(Child& child);

  void mark_reaped(std::optional<int> status);
  void close_pipes();

  pid_t pid_ = -1;
  bool leads_group_ = false;
  bool reaped_ = false;
  std::optional<int> status_;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
};

// Starts `command` (posix_spawn; a bare program name is looked up on PATH).
// The error names the program when it cannot be started.
Result<Child> spawn(const ProcessCommand& command);

// The capped output and the wait status of a finished run.
struct CapturedOutput {
  static constexpr std::size_t kStderrLimit = 65536;
  std::string out;  // at most the caller's limit
  std::string err;  // at most kStderrLimit
  int status = 0;   // the wait status
  bool success() const;
};

// Runs `command` as the leader of a new process group with standard input on
// the null device and both outputs on pipes, read as it runs so that it never
// blocks on a full pipe; bytes past the limits are read and dropped. Past
// `deadline_seconds` whole seconds the group is killed and the error is
// "took too long" (what it printed is dropped). Once the child has ended, its
// pipes are read for at most kPipeGrace more: a descendant that keeps them
// open cannot hold the call, and is left to a background drain.
inline constexpr std::chrono::milliseconds kPipeGrace{250};
Result<CapturedOutput> spawn_with_pipes(ProcessCommand command, std::uint64_t deadline_seconds,
                                        std::size_t output_limit);

// Waits for the child until it ends (its wait status) or more than
// `deadline_seconds` whole seconds have passed: then kill_process_group, the
// thread's child_deadline_passed mark, and the error "took too long".
Result<int> wait_child_with_deadline(Child& child, std::uint64_t deadline_seconds);

// Kills an unreaped child with SIGKILL, with its whole process group when it
// leads one, closes its standard-input pipe and reaps it. A reaped child is
// never signalled.
void kill_process_group(Child& child);

// Standard output of `program` run at low priority (low_priority_command) with
// `args`, when it ends within the deadline with exit code 0; else nothing.
std::optional<std::string> run_capture(const std::string& program, const std::vector<std::string>& args,
                                       std::uint64_t deadline_seconds, std::size_t output_limit);

// The calling thread's mark that wait_child_with_deadline killed a child at its
// deadline. False on a new thread; only callers clear it.
bool child_deadline_passed();
void clear_child_deadline_passed();

// Whether `error` is the "took too long" of a deadline.
bool is_took_too_long(const Error& error);

// What an ended child left in pipe `fd` (which this takes over), at most
// `limit` bytes: read until end of file or for at most kPipeGrace, whichever
// comes first; a pipe still held open by a descendant goes to a background
// drain.
std::string read_pipe_after_exit(int fd, std::size_t limit);

// A wait status that means a normal exit with code 0.
bool wait_status_success(int status);

}  // namespace quendral
