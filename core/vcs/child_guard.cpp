/*
 * Reads a child's output on the calling thread while a second thread owns the child and waits for
 * the end of the reading or the limit. Both sides meet in Shared, under its mutex.
 */
#include "core/vcs/child_guard.h"

#include <unistd.h>

#include "core/vcs/nul_pieces.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {

ChildGuard::ChildGuard(Child child, std::chrono::milliseconds limit) : shared_(std::make_shared<Shared>()) {
  thread_ = std::thread([shared = shared_, child = std::move(child), limit]() mutable {
    {
      std::unique_lock lock(shared->mutex);
      // The predicate is checked before waiting, so a finish() that comes first is not missed.
      const bool ended = shared->wake.wait_for(lock, limit, [&] { return shared->reading_done; });
      shared->timed_out = !ended;
    }
    // Killed in every case, also when it has already ended on its own; its
    // exit status is not looked at.
    kill_process_group(child);
    child.close_stdout();
    child.close_stderr();
  });
}

bool ChildGuard::finish() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->reading_done = true;
  }
  shared_->wake.notify_all();
  // The destructor calls finish() again after an explicit call; the thread is then no longer
  // joinable and the stored answer is returned.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(shared_->mutex);
  return shared_->timed_out;
}

ChildGuard::~ChildGuard() { (void)finish(); }

Result<bool> read_guarded_pieces(ProcessCommand command, std::chrono::milliseconds limit,
                                 const std::function<void(std::string_view)>& piece) {
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Null;
  command.process_group = 0;
  Result<Child> spawned = spawn(for_the_host(command));
  if (!spawned) return std::move(spawned).error();
  // No guard exists yet, so the child is killed here.
  if (spawned->stdout_fd() < 0) {
    kill_process_group(*spawned);
    return Error::message("vcs.no_output");
  }
  // Taken out before the child moves into the guard, whose close_stdout() must not close the
  // descriptor still being read.
  const int fd = spawned->release_stdout();
  ChildGuard guard(std::move(spawned).value(), limit);
  Status read = read_nul_pieces(fd, piece);
  ::close(fd);
  const bool timed_out = guard.finish();
  if (!read) return std::move(read).error();
  return timed_out;
}

}  // namespace quendral::vcs
