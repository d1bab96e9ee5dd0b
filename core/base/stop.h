#pragma once
// Cooperative stop of long work. A job's thread installs the job's StopFlag
// as its current one; stoppable code anywhere below asks check_stop(). A
// thread without a current flag is never stopped.

#include <atomic>
#include <memory>
#include <optional>

#include "core/base/result.h"

namespace quendral {

class StopFlag {
 public:
  StopFlag() : cell_(std::make_shared<std::atomic<bool>>(false)) {}
  void request() const { cell_->store(true, std::memory_order_relaxed); }
  bool requested() const { return cell_->load(std::memory_order_relaxed); }
  bool same_as(const StopFlag& o) const { return cell_ == o.cell_; }

 private:
  std::shared_ptr<std::atomic<bool>> cell_;
};

// Replaces the calling thread's current flag (none: nullopt).
void install_stop_flag(std::optional<StopFlag> flag);
// The calling thread's current flag.
std::optional<StopFlag> current_stop_flag();
bool stop_requested();
// Nothing, or the I/O form of `Stopped`.
Status check_stop();

// Installs a flag for the length of a scope and puts back the previous one,
// also when the scope is left by an error or exception.
class StopFlagScope {
 public:
  explicit StopFlagScope(std::optional<StopFlag> flag) : previous_(current_stop_flag()) {
    install_stop_flag(std::move(flag));
  }
  ~StopFlagScope() { install_stop_flag(std::move(previous_)); }
  StopFlagScope(const StopFlagScope&) = delete;
  StopFlagScope& operator=(const StopFlagScope&) = delete;

 private:
  std::optional<StopFlag> previous_;
};

// A stretch of work that must not end halfway: a fresh flag nobody can set.
class UnstoppableScope : public StopFlagScope {
 public:
  UnstoppableScope() : StopFlagScope(StopFlag()) {}
};

}  // namespace quendral
