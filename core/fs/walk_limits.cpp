/*
 * Works out how deep a walk may go and how many descriptors are still free, and words the reasons
 * for leaving entries out. folder_left_out_text picks the reason for a folder, LeftOutList::add
 * keeps such reasons with their paths up to a cap, and attrs_more_text turns the kept entries and
 * the count of the rest into lines to show.
 */
#include "core/fs/walk_limits.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>


namespace quendral {

std::uint32_t walk_depth_limit_for(std::optional<std::uint64_t> soft_fd_limit) {
  if (!soft_fd_limit) return 256;
  // A limit of 1024 gives 256, 400 gives 100, and 20 gives 5, which is raised to 16. Clamping in
  // 64 bits before the cast keeps a huge limit from being cut to its low bits.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*soft_fd_limit / 4, 16, 256));
}

std::uint32_t walk_depth_limit() {
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return walk_depth_limit_for(std::nullopt);
  return walk_depth_limit_for(static_cast<std::uint64_t>(rl.rlim_cur));
}

std::optional<std::uint64_t> free_descriptors() {
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return std::nullopt;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return std::nullopt;
  std::uint64_t open = 0;
  while (const dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') ++open;
  ::closedir(dir);
  // With 10 entries listed, 9 were open before the call, so a limit of 1024 leaves 1015.
  open = open > 0 ? open - 1 : 0;  // the listing's own
  // The soft limit can be lowered beneath the number already open; the answer is then 0 instead of
  // a wrapped difference.
  return rl.rlim_cur > open ? rl.rlim_cur - open : 0;
}

Message too_deep_text(std::uint32_t limit) { return Message("pinned.too_deep", {{"n", std::to_string(limit)}}); }
Message other_disk_text() { return Message("pinned.other_disk"); }
Message walk_full_text() { return Message("pinned.full", {{"n", std::to_string(kWalkMaxItems)}}); }
Message missed_text(std::uint64_t n) { return Message("pinned.missed", {{"n", std::to_string(n)}}); }

std::optional<Message> folder_left_out_text(std::uint32_t depth, std::uint32_t limit, std::uint64_t folder_dev,
                                                std::uint64_t start_dev) {
  // Depth is tested first, so a folder that is both too deep and on another device is reported as
  // too deep.
  if (depth >= limit) return too_deep_text(limit);
  if (folder_dev != start_dev) return other_disk_text();
  return std::nullopt;
}

void LeftOutList::add(std::filesystem::path path, Message message) {
  if (entries.size() < kLeftOutKept) entries.push_back({std::move(path), std::move(message)});
  else ++not_kept;
}

void attrs_more_text(const std::vector<LeftOutEntry>& entries, std::uint64_t not_kept,
                     std::vector<Message>& lines) {
  for (const LeftOutEntry& e : entries)
    lines.push_back(Message("attrs.left_out_line", {{"path", e.path.string()}, message_arg("why", e.message)}));
  if (not_kept > 0) lines.push_back(Message::plural("attrs.more", not_kept));
}

}  // namespace quendral
