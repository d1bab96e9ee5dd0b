/*
 * Removes what ended runs left in the program's folders and in the folders their journals name.
 * Each kind of leftover has its own test that nobody uses it: a lock that can be taken, a process
 * id that no longer runs together with a minimum age, or, for previews, age and total size.
 * Folders are mostly renamed out of the way before their contents are deleted. Failures are passed
 * over silently, so one item that can't be removed doesn't keep the rest from being tried.
 */
#include "core/fs/startup_cleanup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/temp_journal_line.h"
#include "core/platform/atomic_write.h"
#include "core/platform/kept_file.h"
#include "core/platform/process_running.h"
#include "core/platform/program_folders.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// A journal's name: an optional "+", digits only, at most 32 bits.
bool is_journal_name(std::string_view name) {
  std::string_view digits = name;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  return true;
}

// A read error ends the text like the end of the file does, so the caller works with what was read
// up to then; an interrupted read is tried again.
std::string read_all(int fd) {
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// A folder that can't be listed counts as empty, so the loops over its names simply do nothing.
std::vector<std::string> names_of(const fs::path& folder) {
  auto names = list_folder_names(folder);
  return names ? std::move(*names) : std::vector<std::string>{};
}

// Looks only at the folder's direct entries. The kind comes from lstat, so a link with a matching
// name is neither followed nor removed; sockets, pipes and devices stay too.
void remove_temp_items(const fs::path& folder, std::string_view pid) {
  auto names = list_folder_names(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!is_temp_name_of(name, pid)) continue;
    const fs::path item = folder / name;
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      (void)remove_tree(item);
    } else if (S_ISREG(st.st_mode)) {
      ::unlink(item.c_str());
    }
  }
}

// Taking the lock proves that the journal's process has ended, and the lock stays held until the
// work is done. The journal goes only after its folders have been handled: if this run is cut
// short, the next one finds the journal and starts over.
void clean_journal(const fs::path& journal, std::string_view pid) {
  int fd = ::open(journal.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // its process is alive
    return;
  }
  const std::string text = read_all(fd);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline is still handed to the line reader; pos then lands past the
    // end of the text, which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    pos = end + 1;
    if (auto folder = read_temp_journal_line(line)) remove_temp_items(*folder, pid);
  }
  ::unlink(journal.c_str());
  ::close(fd);
}

// The bytes of regular files below a folder, links not followed.
std::uint64_t measure(const fs::path& folder) {
  // A subfolder that can't be listed and an item that can't be examined add nothing, so the sum
  // may be too low but never stops the clean-up.
  std::uint64_t total = 0;
  for (const std::string& name : names_of(folder)) {
    const fs::path item = folder / name;
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      total += measure(item);
    } else if (S_ISREG(st.st_mode)) {
      total += static_cast<std::uint64_t>(st.st_size);
    }
  }
  return total;
}

bool older_than(const struct timespec& mtime, const struct timespec& now, std::int64_t seconds) {
  // Strictly older than the limit, to the nanosecond; a future time is age 0.
  const std::int64_t limit_sec = now.tv_sec - seconds;
  // With a limit of 60 s and now at 100.5 s, limit_sec is 40: a time of 40.4 s is older, one of
  // 40.5 s is exactly at the limit and isn't.
  return mtime.tv_sec < limit_sec || (mtime.tv_sec == limit_sec && mtime.tv_nsec < now.tv_nsec);
}

}  // namespace

// Made on first use, and only once even when threads race for it. It orders threads of this
// process; other processes are kept apart by the flock on the lock file.
std::mutex& archive_writing_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The process id is matched together with the separators on both sides of it, so the items of
// process 123 are not taken for those of process 12.
bool is_temp_name_of(std::string_view name, std::string_view pid) {
  if (name.empty() || name.front() != '.') return false;
  const std::string p(pid);
  if (name.find(".quendral-tmp-" + p + "-") != std::string_view::npos) return true;
  if (name.ends_with("." + p + ".quendral-tmp")) return true;
  return name.find(".quendral-" + p + "-") != std::string_view::npos && name.ends_with(".tmp");
}

void cleanup_staging_journals(const fs::path& staging, pid_t own_pid) {
  const std::string own = std::to_string(own_pid);
  for (const std::string& name : names_of(staging)) {
    if (name.empty() || name == own || !is_journal_name(name)) continue;
    clean_journal(staging / name, name);
  }
}

void remove_pid_temp_dir(const fs::path& folder, pid_t own_pid) {
  // The rename takes the folder away from its name in one step, so nobody finds it half emptied
  // there. For previews/a and process 42 the new name is previews/.gone-a-42. If the removal is
  // cut short, a later preview clean-up recognises the prefix and finishes it. When the rename
  // fails, the folder is left whole.
  const fs::path gone = folder.parent_path() / (".gone-" + folder.filename().native() + "-" + std::to_string(own_pid));
  if (::rename(folder.c_str(), gone.c_str()) != 0) return;
  (void)remove_tree(gone);
}

void cleanup_preview_cache(const fs::path& previews, pid_t own_pid, struct timespec now, PreviewLimits limits) {
  struct Kept {
    struct timespec mtime;
    std::uint64_t size;
    fs::path path;
  };
  std::vector<Kept> kept;
  for (const std::string& name : names_of(previews)) {
    const fs::path folder = previews / name;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // Checked before the age, because a folder with this prefix was already given up and goes
    // however new it is.
    if (name.rfind(".gone-", 0) == 0) {
      (void)remove_tree(folder);
      continue;
    }
    if (older_than(st.st_mtim, now, limits.max_age_seconds)) {
      remove_pid_temp_dir(folder, own_pid);
      continue;
    }
    // Measured only now, so no tree is walked for a folder that goes by age anyway.
    kept.push_back(Kept{st.st_mtim, measure(folder), folder});
  }
  // Oldest first; size and then path settle equal times, so the order doesn't depend on how the
  // folder was listed.
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
    if (a.mtime.tv_nsec != b.mtime.tv_nsec) return a.mtime.tv_nsec < b.mtime.tv_nsec;
    if (a.size != b.size) return a.size < b.size;
    return a.path < b.path;
  });
  std::uint64_t total = 0;
  for (const Kept& k : kept) total += k.size;
  // With a limit of 6 and sizes 3, 2 and 5 from oldest to newest, the total falls from 10 to 7 to
  // 5, and the newest folder stays.
  for (const Kept& k : kept) {
    if (total <= limits.max_bytes) break;
    remove_pid_temp_dir(k.path, own_pid);
    total -= std::min(total, k.size);
  }
}

void cleanup_archive_leftovers_in(const fs::path& cache) {
  const fs::path pending = cache / "archive-writing.pending";
  struct stat st {};
  // Looked at before any lock is taken, so a run with nothing pending neither waits for the mutex
  // nor creates the lock file.
  if (::stat(pending.c_str(), &st) != 0) return;  // nothing was cut short
  // The mutex waits for an archive write of this process to finish, whereas the flock below gives
  // up at once when another process holds it. The pending list is read only with both held.
  std::lock_guard lock(archive_writing_mutex());
  const fs::path lock_path = cache / "archive-writing.lock";
  int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // another process is writing an archive right now
    return;
  }
  constexpr std::uint64_t kPendingListCap = 16 << 20;
  // A list that is missing, over 16 MiB or not a JSON array names nothing to remove. The parser is
  // told not to throw, so bad text comes back as a discarded value.
  if (auto list = read_kept_file(pending, kPendingListCap, KeptFileLinks::Refuse); list && *list) {
    auto value = nlohmann::json::parse(**list, nullptr, false);
    if (!value.is_discarded() && value.is_array()) {
      for (const auto& item : value) {
        if (!item.is_string()) continue;
        const fs::path path(item.get<std::string>());
        const std::string name = path.filename().native();
        // The endings limit what a list entry can remove: a path whose name lacks them is passed
        // over, and the lstat below leaves links and folders alone.
        if (name.size() < 13 || !(name.ends_with(".quendral-tmp") || name.ends_with(".quendral-tar"))) continue;
        struct stat file {};
        if (::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode)) ::unlink(path.c_str());
      }
    }
  }
  ::unlink(pending.c_str());
  ::close(fd);
}

void cleanup_atomic_write_leftovers(const fs::path& folder, pid_t own_pid, struct timespec now) {
  constexpr std::int64_t kWriteTakesAtMost = 60;
  for (const std::string& name : names_of(folder)) {
    // A result of zero or less means that the name yields no usable owner, so ordinary files in
    // the folder are skipped here.
    const pid_t owner = atomic_temp_owner(name);
    if (owner <= 0 || owner == own_pid) continue;
    // Alive, its owner ours or another's: its write may still be going on.
    if (process_is_running(owner)) continue;
    const fs::path file = folder / name;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (older_than(st.st_mtim, now, kWriteTakesAtMost)) ::unlink(file.c_str());
  }
}

void cleanup_ended_work_folders(const fs::path& area, pid_t own_pid, struct timespec now) {
  constexpr std::int64_t kOwnedForAtLeast = 60;
  for (const std::string& name : names_of(area)) {
    // Two forms of name are tried, the plain process id first and then the form with a count. A
    // name that fits neither is left alone.
    std::optional<pid_t> owner = pid_from_name(name);
    if (!owner) owner = work_folder_owner(name);
    if (!owner || *owner == own_pid || process_is_running(*owner)) continue;
    const fs::path folder = area / name;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !older_than(st.st_mtim, now, kOwnedForAtLeast)) continue;
    if (S_ISDIR(st.st_mode))
      remove_pid_temp_dir(folder, own_pid);
    else if (S_ISLNK(st.st_mode))
      ::unlink(folder.c_str());
  }
}

void cleanup_temp_leftovers() {
  auto cache = app_cache_dir();
  // Without a cache folder the whole job ends here, the data and settings folders included.
  if (!cache) return;
  if (auto staging = staging_dir(); staging) cleanup_staging_journals(*staging, ::getpid());
  // One reading of the clock serves every age test below, so all of them measure against the same
  // moment.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::vector<fs::path> own_folders{*cache};
  if (auto data = app_data_dir(); data) own_folders.push_back(*data);
  if (auto config = config_file_path(); config) own_folders.push_back(config->parent_path());
  for (const fs::path& folder : own_folders) cleanup_atomic_write_leftovers(folder, ::getpid(), now);
  // The areas of new_cache_work_dir's callers and of export_work_folder
  // beside those of peeks and nested archives: every folder in them is one
  // run's, removed by that run when it is done.
  for (const char* area : {"peek", "nested", "ebooks", "ocr", "media", "geo", "export"})
    cleanup_ended_work_folders(*cache / area, ::getpid(), now);
  cleanup_preview_cache(*cache / "previews", ::getpid(), now);
}

void cleanup_archive_leftovers() {
  if (auto cache = app_cache_dir(); cache) cleanup_archive_leftovers_in(*cache);
}

}  // namespace quendral
