#pragma once
// index.lock: the one-helper-per-user lock. The running helper holds an
// exclusive advisory lock on the (always empty) file for its whole life.

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/base/owned_fd.h"
#include "core/base/result.h"

namespace quendral::helper {

struct LockTries {
  std::chrono::milliseconds give_up{3000};  // another helper runs once this has passed
  std::chrono::milliseconds every{100};
};

// Opens (creating, mode 0666 before the umask) and locks the file, trying
// again every 100 ms. The held descriptor; none when another process still
// holds the lock after a little over 3 seconds; the error of opening.
Result<std::optional<OwnedFd>> take_helper_lock(const std::filesystem::path& lock_file, LockTries tries = {});

// Whether a process holds the lock now: a helper runs, whether it answers
// or not (a stopped or stuck one holds it all the same). Never waits; a
// missing or unreadable file is no helper.
bool helper_lock_held(const std::filesystem::path& lock_file);

}  // namespace quendral::helper
