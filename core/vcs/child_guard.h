#pragma once
// A child whose output is read while it runs, guarded by a thread of its
// own: the guard kills the child's process group as soon as the reading
// ends, or when the time limit runs out first, and reaps it. The reader then
// meets the end of the pipe and keeps what it read. A log of a huge
// history is so cut at the limit instead of holding its caller.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/base/result.h"
#include "core/platform/child_process.h"
#include "core/platform/process_command.h"

namespace quendral::vcs {

inline constexpr std::chrono::milliseconds kLogLimit{4000};

class ChildGuard {
 public:
  // Takes the child (whose standard output the caller has taken out) and
  // starts the guard's thread.
  ChildGuard(Child child, std::chrono::milliseconds limit);
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  // Ends the reading if it was not ended, and waits for the guard.
  ~ChildGuard();

  // The reading has ended: the guard kills and reaps the child at once and
  // ends. Waits for it; true when the limit had run out before.
  bool finish();

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool reading_done = false;
    bool timed_out = false;
  };
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Runs `command` with its standard output read in pieces ended by NUL while
// it writes (standard error on the null device), under a guard with
// `limit`; each piece goes to `piece` without its NUL. True when the limit
// cut the run short; the start error, "no output", or a read error.
Result<bool> read_guarded_pieces(ProcessCommand command, std::chrono::milliseconds limit,
                                 const std::function<void(std::string_view)>& piece);

}  // namespace quendral::vcs
