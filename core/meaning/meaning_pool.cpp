/*
 * Runs work on two threads fed from one queue while the caller waits. A caller queues tasks that
 * live on its own stack, wakes the threads and sleeps on `finished` until its tasks are marked
 * done. One lock guards the queue, `leaving` and each `done`.
 */
#include "core/meaning/meaning_pool.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quendral {

namespace {

thread_local const void* tl_pool = nullptr;  // the pool whose thread this is

}  // namespace

struct MeaningPool::State {
  struct Task {
    // Points at the caller's function, which stays alive because the caller blocks until `done`.
    const std::function<void()>* work = nullptr;
    bool done = false;
  };

  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable finished;
  std::deque<Task*> tasks;
  bool leaving = false;
  std::vector<std::thread> threads;
};

MeaningPool::MeaningPool() : state_(std::make_unique<State>()) {
  State* s = state_.get();
  for (int i = 0; i < 2; ++i) {
    s->threads.emplace_back([s, i] {
      const std::string name = "quendral-meaning-" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.c_str());
      tl_pool = s;
      std::unique_lock hold(s->lock);
      for (;;) {
        s->wake.wait(hold, [&] { return s->leaving || !s->tasks.empty(); });
        // An empty queue here means `leaving` is set; tasks still queued at shutdown are run
        // first.
        if (s->tasks.empty()) return;
        State::Task* task = s->tasks.front();
        s->tasks.pop_front();
        hold.unlock();
        (*task->work)();
        hold.lock();
        // Set under the lock, so the waiter cannot miss it. Once the lock is released the task may
        // be gone and must not be touched.
        task->done = true;
        s->finished.notify_all();
      }
    });
  }
}

MeaningPool::~MeaningPool() {
  {
    std::lock_guard hold(state_->lock);
    state_->leaving = true;
  }
  state_->wake.notify_all();
  for (auto& t : state_->threads) t.join();
}

void MeaningPool::run(const std::function<void()>& work) {
  // A pool thread that queued work would wait for a pool thread; with both waiting, none would be
  // left to run the tasks.
  if (tl_pool == state_.get()) {
    work();
    return;
  }
  State::Task task{&work, false};
  std::unique_lock hold(state_->lock);
  state_->tasks.push_back(&task);
  state_->wake.notify_one();
  state_->finished.wait(hold, [&] { return task.done; });
}

void MeaningPool::run_on_both(const std::function<void()>& work) {
  if (tl_pool == state_.get()) {
    work();
    return;
  }
  // The same function is queued twice, so `work` must bear running on two threads at the same
  // time.
  State::Task tasks[2] = {{&work, false}, {&work, false}};
  std::unique_lock hold(state_->lock);
  state_->tasks.push_back(&tasks[0]);
  state_->tasks.push_back(&tasks[1]);
  state_->wake.notify_all();
  state_->finished.wait(hold, [&] { return tasks[0].done && tasks[1].done; });
}

}  // namespace quendral
