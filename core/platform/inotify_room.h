#pragma once
// How many inotify watches are still free for this user. The kernel's
// limit (fs.inotify.max_user_watches) is shared by every program the user
// runs: a watcher that takes what it can leaves the others with "No space
// left on device". What each process holds is counted from the "inotify
// wd:" lines of its inotify descriptors' fdinfo.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quendral {

// The user's limit of inotify watches; none when the system does not say.
std::optional<std::uint64_t> inotify_watch_limit(const std::filesystem::path& proc = "/proc");

// The watches held by the process `pid`: the "inotify wd:" lines of every
// descriptor of its that is an inotify queue. 0 when they cannot be read.
std::uint64_t inotify_watches_of_process(pid_t pid, const std::filesystem::path& proc = "/proc");

// The watches held by the processes of `uid` whose descriptors can be read.
std::uint64_t inotify_watches_of_user(uid_t uid, const std::filesystem::path& proc = "/proc");

// The limit less what the user's processes hold (never below 0); none when
// the limit is unknown.
std::optional<std::uint64_t> inotify_watches_free();

// The share of the free watches a watcher of many folders takes: a quarter,
// so that the user's other programs (and other watchers like it) still
// find room.
inline std::uint64_t watch_share_of_free(std::uint64_t free) { return free / 4; }

}  // namespace quendral
