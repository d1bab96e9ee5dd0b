/*
 * Bounds a child's lifetime by moving it into a thread that waits on a channel. Dropping the
 * sender or reaching the limit ends that wait; the child is then killed if still unreaped, and a
 * promise carries back whether the limit was hit.
 */
#include "core/platform/child_guard.h"

#include <future>
#include <memory>

namespace quendral {

bool guard_child(ChildGuard guard, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool limit_reached = false;
  while (true) {
    ChildRelease message;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      limit_reached = true;
      break;
    }
    // Rounded up so that 0.4 ms left waits 1 ms; truncated to 0, the loop would spin until the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (guard.release.recv_for(message, left) != RecvStatus::Empty) break;
  }
  // Kills the group (never a reaped pid), closes the input and reaps.
  if (guard.child.valid() && !guard.child.reaped()) kill_process_group(guard.child);
  guard.release = Receiver<ChildRelease>();
  guard.child.close_stdout();
  guard.child.close_stderr();
  return limit_reached;
}

GuardedChild::GuardedChild(Child child, std::chrono::milliseconds limit) {
  auto [sender, receiver] = make_channel<ChildRelease>();
  release_.emplace(std::move(sender));
  auto guard = std::make_unique<ChildGuard>(ChildGuard{std::move(receiver), std::move(child)});
  std::promise<bool> report;
  report_ = report.get_future();
  thread_ = std::thread([guard = std::move(guard), limit, report = std::move(report)]() mutable {
    report.set_value(guard_child(std::move(*guard), limit));
  });
}

GuardedChild::~GuardedChild() { let_go(); }

bool GuardedChild::finish() {
  // Must precede the join, which would otherwise last until the limit.
  release_.reset();
  // After `let_go` or an earlier `finish` there is no thread to join, so the answer is false.
  if (!thread_.joinable()) return false;
  thread_.join();
  return report_.valid() && report_.get();
}

void GuardedChild::let_go() {
  release_.reset();
  // The thread owns its child, receiver and promise, so it may outlive this object.
  if (thread_.joinable()) thread_.detach();
}

}  // namespace quendral
