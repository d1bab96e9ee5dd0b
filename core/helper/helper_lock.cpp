/*
 * Takes and probes an advisory flock on one file. The lock belongs to the open descriptor, so
 * whoever receives it from take_helper_lock holds the lock until it is closed.
 */
#include "core/helper/helper_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "core/platform/regular_file.h"

namespace quendral::helper {

Result<std::optional<OwnedFd>> take_helper_lock(const std::filesystem::path& lock_file, LockTries tries) {
  OwnedFd fd(::open(lock_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.is_open()) return Error::os(errno, lock_file.string());
  const auto first = std::chrono::steady_clock::now();
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return std::optional<OwnedFd>(std::move(fd));
    if (std::chrono::steady_clock::now() - first > tries.give_up) return std::optional<OwnedFd>();
    std::this_thread::sleep_for(tries.every);
  }
}

bool helper_lock_held(const std::filesystem::path& lock_file) {
  const auto lock = open_regular(lock_file.string(), RegularFileLinks::Refuse);
  if (!lock) return false;
  // The probe itself holds the lock for a moment when it is free; a take_helper_lock meeting it
  // then simply tries again.
  if (::flock(lock->fd(), LOCK_EX | LOCK_NB) == 0) return false;  // let go when closed
  return errno == EWOULDBLOCK;
}

}  // namespace quendral::helper
