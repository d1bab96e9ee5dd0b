#include "core/platform/state_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/try.h"
#include "core/platform/atomic_write.h"
#include "core/platform/kept_file.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

long long unix_seconds_now() {
  const std::time_t t = std::time(nullptr);
  return t < 0 ? 0 : static_cast<long long>(t);
}

// state.json holds favourites, tags, notes and the like: far below this.
constexpr std::uint64_t kStateFileCap = 64ull << 20;

// Renames without ever replacing what is at `to`: 0 on success, else errno.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: look first, which leaves
  // only a narrow race with another program.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

fs::path with_extension(const fs::path& path, const std::string& extension) {
  fs::path p = path;
  p.replace_extension(extension);
  return p;
}

}  // namespace

std::optional<fs::path> move_damaged_state_aside(const fs::path& path, long long now_seconds) {
  const std::string secs = std::to_string(now_seconds < 0 ? 0 : now_seconds);
  constexpr int kMoreTries = 1000;
  for (int n = -1; n <= kMoreTries; ++n) {
    const fs::path target =
        n < 0    ? with_extension(path, "json.bad")
        : n == 0 ? with_extension(path, "json." + secs + ".bad")
                 : with_extension(path, "json." + secs + "-" + std::to_string(n) + ".bad");
    const int err = rename_no_replace(path, target);
    if (err == 0) return target;
    if (err != EEXIST && err != ENOTEMPTY) return std::nullopt;
  }
  return std::nullopt;
}

AppState load_app_state(const fs::path& path) {
  // Only a plain file, never through a link (the program writes it as a plain
  // file); anything else that stands there counts as unreadable and is left
  // alone.
  Result<std::optional<std::string>> read = read_kept_file(path, kStateFileCap, KeptFileLinks::Refuse);
  if (!read.ok()) {
    AppState s = default_app_state();
    s.unreadable = true;
    return s;
  }
  if (!*read) return default_app_state();
  const std::string& bytes = **read;
  auto parsed = parse_app_state(bytes);
  if (parsed) return std::move(*parsed);
  // Why it did not parse is not reported; the file is kept for a look.
  (void)move_damaged_state_aside(path, unix_seconds_now());
  return default_app_state();
}

Status save_app_state(const AppState& state, const fs::path& path) {
  if (state.unreadable)
    return Error::os(EACCES, path.string()).context("state.not_saved_over", {{"path", path.string()}});
  auto text = TRY(serialize_app_state(state));
  return write_file_atomically(path, text, true);
}

AppState read_app_state() {
  auto path = state_file_path();
  return path ? load_app_state(*path) : default_app_state();
}

Status write_app_state(const AppState& state) {
  auto path = state_file_path();
  if (!path) return Error::message("state.no_data_directory");
  return save_app_state(state, *path);
}

std::mutex& state_change_lock() {
  static std::mutex lock;
  return lock;
}

void note_image_used(std::string_view image) {
  auto path = state_file_path();
  std::lock_guard hold(state_change_lock());
  AppState state = path ? load_app_state(*path) : default_app_state();
  state.images_used[std::string(image)] = static_cast<std::uint64_t>(unix_seconds_now());
  if (path) (void)save_app_state(state, *path);
}

}  // namespace quendral
