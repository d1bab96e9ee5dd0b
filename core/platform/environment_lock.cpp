/*
 * Holds one process-wide mutex and, on the first environment_lock call, registers fork handlers
 * that lock it before a fork and unlock it in parent and child.
 */
#include "core/platform/environment_lock.h"

#include <pthread.h>

namespace quendral {

namespace {

std::mutex& the_lock() {
  static std::mutex lock;
  return lock;
}

void lock_before_fork() { the_lock().lock(); }
void unlock_after_fork() { the_lock().unlock(); }

}  // namespace

std::mutex& environment_lock() {
  static const bool registered = [] {
    (void)the_lock();
    return ::pthread_atfork(lock_before_fork, unlock_after_fork, unlock_after_fork) == 0;
  }();
  (void)registered;
  return the_lock();
}

}  // namespace quendral
