#pragma once
// The lock around reading the whole environment. The program never changes
// its environment once started, but a thread that copies `environ` while
// another thread calls setenv reads freed memory; whoever changes the
// environment while threads run (the tests do) holds this lock.

#include <mutex>

namespace quendral {

inline std::mutex& environment_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace quendral
