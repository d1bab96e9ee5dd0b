#pragma once
// The guard of a command whose output is read on the asking thread (the
// log commands of version control): a thread of its own takes the child
// over, waits until the reader lets go of it or 4 seconds pass, then kills
// the child with its whole process group and reaps it. Killing ends the
// output, so a reader of a command that hangs sees its end at the latest
// 4 seconds after the guard began; and the command is killed and reaped
// whichever way its reader ends. The child should lead a process group of
// its own, so that a grandchild cannot keep the pipe open.

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "core/base/channel.h"
#include "core/platform/child_process.h"

namespace quendral {

inline constexpr std::chrono::seconds kChildGuardLimit{4};

struct ChildRelease {};

struct ChildGuard {
  // A message or the dropped sender alike release the guard.
  Receiver<ChildRelease> release;
  // Its output end already taken by the reader.
  Child child;
};

// The guard thread's body: true when the limit passed before the release.
bool guard_child(ChildGuard guard, std::chrono::milliseconds limit = kChildGuardLimit);

// What the reader keeps: the sending end, which it drops to release the
// guard, and the guard's thread. `finish` releases and waits for the
// report; `let_go` releases and lets the thread end on its own (after a
// read error). Destroying a guard that was neither lets it go.
class GuardedChild {
 public:
  // Takes `child` over (its output end should be released first) and starts
  // the guard's thread.
  explicit GuardedChild(Child child, std::chrono::milliseconds limit = kChildGuardLimit);
  GuardedChild(const GuardedChild&) = delete;
  GuardedChild& operator=(const GuardedChild&) = delete;
  ~GuardedChild();

  bool finish();
  void let_go();

 private:
  std::optional<Sender<ChildRelease>> release_;
  std::thread thread_;
  std::future<bool> report_;
};

}  // namespace quendral
