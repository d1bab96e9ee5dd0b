#include "core/models/matmul_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quendral {
namespace {

class MatmulPool {
 public:
  explicit MatmulPool(std::size_t helpers) {
    for (std::size_t i = 0; i < helpers; ++i) {
      try {
        std::thread([this] { serve(); }).detach();
        ++helpers_;
      } catch (...) {
        break;
      }
    }
  }

  // False when another product holds the pool.
  bool try_run(std::size_t slices, const std::function<void(std::size_t)>& work) {
    std::unique_lock<std::mutex> hold_pool(busy_, std::try_to_lock);
    if (!hold_pool.owns_lock()) return false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      work_ = &work;
      total_ = slices;
      next_.store(0);
      finished_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    const std::size_t mine = take(work);
    std::unique_lock<std::mutex> hold(lock_);
    finished_ += mine;
    // Every helper that took up this product has left it too, so none can
    // reach for its slices once the caller has moved on.
    done_.wait(hold, [&] { return finished_ == total_ && active_ == 0; });
    work_ = nullptr;
    return true;
  }

  std::size_t helpers() const { return helpers_; }

 private:
  // Works on slices until none is left; gives how many it did.
  std::size_t take(const std::function<void(std::size_t)>& work) {
    std::size_t done = 0;
    for (std::size_t s; (s = next_.fetch_add(1)) < total_; ++done) work(s);
    return done;
  }

  void serve() {
    std::uint64_t seen = 0;
    while (true) {
      const std::function<void(std::size_t)>* work;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return generation_ != seen && work_ != nullptr; });
        seen = generation_;
        work = work_;
        ++active_;
      }
      const std::size_t done = take(*work);
      std::lock_guard<std::mutex> hold(lock_);
      finished_ += done;
      --active_;
      if (finished_ == total_ && active_ == 0) done_.notify_one();
    }
  }

  std::mutex busy_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t total_ = 0;
  std::size_t finished_ = 0;
  std::size_t active_ = 0;  // helpers inside the current product
  std::atomic<std::size_t> next_{0};
  std::uint64_t generation_ = 0;
  std::size_t helpers_ = 0;
};

MatmulPool& pool() {
  // Kept for the life of the process; its threads wait between products.
  static MatmulPool* kept = new MatmulPool(matmul_threads() - 1);
  return *kept;
}

}  // namespace

std::size_t matmul_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

void run_matmul_slices(std::size_t slices, const std::function<void(std::size_t)>& work) {
  if (slices <= 1) {
    for (std::size_t s = 0; s < slices; ++s) work(s);
    return;
  }
  if (pool().helpers() > 0 && pool().try_run(slices, work)) return;
  std::vector<std::thread> threads;
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t s; (s = next.fetch_add(1)) < slices;) work(s);
  };
  for (std::size_t i = 1; i < std::min(slices, matmul_threads()); ++i) {
    try {
      threads.emplace_back(take);
    } catch (...) {
      break;
    }
  }
  take();
  for (std::thread& t : threads) t.join();
}

}  // namespace quendral
