#pragma once
// The built-in meaning engine's two worker threads, "quendral-meaning-0"
// and "quendral-meaning-1": every encoding runs on one of them, its caller
// waiting; a call from one of them runs at once on that thread.

#include <functional>
#include <memory>

namespace quendral {

class MeaningPool {
 public:
  MeaningPool();
  ~MeaningPool();
  MeaningPool(const MeaningPool&) = delete;
  MeaningPool& operator=(const MeaningPool&) = delete;

  // Runs `work` on a pool thread and returns when it has run.
  void run(const std::function<void()>& work);
  // Runs `work` on both pool threads at once (each call shares its work
  // out with the other) and returns when both have run it; from a pool
  // thread, runs it once there.
  void run_on_both(const std::function<void()>& work);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quendral
