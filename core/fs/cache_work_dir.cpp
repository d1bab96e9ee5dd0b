/*
 * Hands out private work folders and sweeps their area on the way. The sweep comes before the new
 * folder is made, and its failures are swallowed, so leftovers that cannot be removed do not stop
 * new work.
 */
#include "core/fs/cache_work_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "core/platform/program_folders.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kWorkDirKept{86400};

std::atomic<unsigned long long> g_work_dir_counter{0};

}  // namespace

void clear_old_work_dirs(const fs::path& area_dir, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  fs::directory_iterator it(area_dir, ec);
  // On an area's first use its folder does not exist yet, which ends the sweep here.
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // An entry exactly 86400 seconds old stays. A folder's own time moves when names directly
    // inside it are added or removed, not when a file there is written.
    if (changed > now || now - changed <= kWorkDirKept) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

Result<fs::path> new_cache_work_dir(std::string_view area) {
  std::optional<fs::path> cache = platform_cache_dir();
  if (!cache) return Error::message("err.no_cache_folder");
  const fs::path area_dir = *cache / "quendral" / std::string(area);
  clear_old_work_dirs(area_dir, std::chrono::system_clock::now());
  // The process id keeps running processes apart, the atomic counter the calls and threads within
  // one: process 4120 makes "4120-0", then "4120-1".
  const fs::path work =
      area_dir / (std::to_string(::getpid()) + "-" + std::to_string(g_work_dir_counter.fetch_add(1)));
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) return Error::os(ec.value(), work.string());
  // A work folder holds copies of the user's files and what was made of
  // them: only the owner may look in.
  ::chmod(area_dir.c_str(), 0700);
  // Unlike the area folder's mode, this one must take effect, or the call fails.
  if (::chmod(work.c_str(), 0700) != 0) return Error::os(errno, work.string());
  return work;
}

}  // namespace quendral
