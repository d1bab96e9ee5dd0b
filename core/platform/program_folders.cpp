/*
 * Works out the program's paths, sweeps and creates per-process work folders below the cache, and
 * narrows file modes. Paths are built in layers, from the home folder to the platform's folder,
 * the program's folder and a file in it, and a missing base passes through the layers as nullopt.
 * Work folders are named by the bare process id, which lets the sweep tell whether an owner is
 * still running. process_cache_dir sweeps its area before it makes the caller's own folder.
 */
#include "core/platform/program_folders.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/platform/process_running.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr long long kStaleAfterSeconds = 86'400;

std::optional<fs::path> home_from_user_database() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit. An entry too large for the buffer makes
  // getpwuid_r fail, and the home folder then counts as unknown.
  if (size <= 0) size = 16384;
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.get(), static_cast<size_t>(size), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
    return std::nullopt;
  // pw_dir points into `buffer`, so it must be copied into the path before the buffer is freed.
  return fs::path(found->pw_dir);
}

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> xdg_or_home(const char* variable, const char* below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return fs::path(value);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / below_home;
}

// Parts must be relative: appending an absolute one would replace the base.
std::optional<fs::path> joined(std::optional<fs::path> base, std::initializer_list<const char*> parts) {
  if (!base) return std::nullopt;
  for (const char* part : parts) *base /= part;
  return base;
}

std::chrono::nanoseconds wall_clock_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

void sweep(const fs::path& area_dir, pid_t own_pid, std::chrono::nanoseconds now) {
  DIR* dir = opendir(area_dir.c_str());
  if (dir == nullptr) return;
  const std::string own_name = std::to_string(own_pid);
  // Names are collected first and removed after closedir, so the folder does not change while
  // readdir walks it.
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name == own_name) continue;
    struct stat st {};
    // Looks at the entry itself, so a link is judged by its own age and a dangling one is still
    // found.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    auto mtime = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    // An entry exactly a day old stays, and so does one dated in the future, whose age comes out
    // negative.
    if (now - mtime <= std::chrono::seconds(kStaleAfterSeconds)) continue;
    // A long-running process may leave its folder untouched for a day; it
    // still owns it.
    if (auto pid = pid_from_name(name); pid && process_is_running(*pid)) continue;
    stale.push_back(std::move(name));
  }
  closedir(dir);
  for (const auto& name : stale) {
    std::error_code ec;
    fs::remove_all(area_dir / name, ec);  // removes a link itself, never its target
  }
}

}  // namespace

std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return fs::path(home);
  return home_from_user_database();
}

std::optional<fs::path> platform_config_dir() { return xdg_or_home("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> platform_data_dir() { return xdg_or_home("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> platform_cache_dir() { return xdg_or_home("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> config_file_path() {
  return joined(platform_config_dir(), {"quendral", "config.toml"});
}
std::optional<fs::path> app_data_dir() { return joined(platform_data_dir(), {"quendral"}); }
std::optional<fs::path> state_file_path() { return joined(app_data_dir(), {"state.json"}); }
std::optional<fs::path> app_cache_dir() { return joined(platform_cache_dir(), {"quendral"}); }
std::optional<fs::path> staging_dir() { return joined(app_cache_dir(), {"staging"}); }

void sweep_stale_work_folders(const fs::path& area_dir, pid_t own_pid, long long now_seconds) {
  sweep(area_dir, own_pid, std::chrono::seconds(now_seconds));
}

Result<fs::path> process_cache_dir(std::string_view area, bool empty_first) {
  auto cache = platform_cache_dir();
  if (!cache) return Error::message("err.no_cache_folder");
  const fs::path area_dir = *cache / "quendral" / std::string(area);
  const pid_t pid = getpid();
  sweep(area_dir, pid, wall_clock_now());

  const fs::path work = area_dir / std::to_string(pid);
  std::error_code ec;
  if (empty_first) fs::remove_all(work, ec);
  // Only a failure to create the folder is reported; an error from emptying it is dropped here.
  // Creating a folder that already exists succeeds, so repeated calls return the same path.
  ec.clear();
  fs::create_directories(work, ec);
  if (ec) return Error::os(ec.value(), work.string());
  // The new folder's mode depends on the umask, and a folder from an earlier call may have another
  // one, so the mode is set explicitly.
  if (chmod(work.c_str(), 0700) != 0) return Error::os(errno, work.string());
  return work;
}

void remove_process_cache_dir(std::string_view area) {
  auto cache = platform_cache_dir();
  if (!cache) return;
  std::error_code ec;
  fs::remove_all(*cache / "quendral" / std::string(area) / std::to_string(getpid()), ec);
}

std::vector<ProgramPath> program_paths() {
  // Without a cache folder the rows built on it keep their labels and carry no path.
  auto cache = app_cache_dir();
  return {
      {"config", config_file_path()},
      {"state", state_file_path()},
      {"cache", cache},
      {"name index", joined(cache, {"index.bin"})},
      {"search store", joined(cache, {"search.db"})},
      {"models", joined(cache, {"models"})},
      {"previews", joined(cache, {"previews"})},
      {"archive looks", joined(cache, {"peek"})},
  };
}

std::string program_paths_text() {
  std::string out;
  for (const auto& row : program_paths()) {
    out += row.label;
    // "config" has 6 characters and gets 7 spaces here; "archive looks" has exactly 13 and gets
    // only the separating space below.
    if (row.label.size() < 13) out.append(13 - row.label.size(), ' ');
    out += ' ';
    if (row.path) out += row.path->native();
    out += '\n';
  }
  return out;
}

void secure_program_folders() {
  // Runs at every start: a mode that is right already is left as it is,
  // so that a start makes one look at each entry and no other call.
  const auto tighten = [](int at, const char* name, const struct stat& st, mode_t mode) {
    // The mask keeps the set-id and sticky bits, so 02700 counts as different from 0700 and is set
    // anew.
    return (st.st_mode & 07777) == mode || fchmodat(at, name, mode, 0) == 0;
  };
  for (auto folder : {app_cache_dir(), app_data_dir()}) {
    if (!folder) continue;
    struct stat st {};
    if (stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // A folder whose own mode cannot be set is skipped together with its entries.
    if (!tighten(AT_FDCWD, folder->c_str(), st, 0700)) continue;

    DIR* dir = opendir(folder->c_str());
    if (dir == nullptr) continue;
    while (dirent* entry = readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat est {};
      // fchmodat in `tighten` follows links, so links have to be recognised here; they match
      // neither branch below and stay untouched.
      if (fstatat(dirfd(dir), entry->d_name, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(est.st_mode)) {
        // A file may vanish between the look and the change, which is no reason to stop; another
        // failure ends the pass over this folder.
        if (!tighten(dirfd(dir), entry->d_name, est, 0600) && errno != ENOENT) break;
      } else if (S_ISDIR(est.st_mode)) {
        if (!tighten(dirfd(dir), entry->d_name, est, 0700)) break;
      }
    }
    closedir(dir);
  }
}

}  // namespace quendral
