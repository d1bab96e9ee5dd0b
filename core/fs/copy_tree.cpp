// Copying trees of files, folders and links, and whole folders through a
// temporary folder that takes the target's name only when complete.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/fs/copy_engine.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_folder_counter{0};
constexpr int kFolderAttempts = 9;

// The process's umask, read without changing it (other threads may be
// creating files at the same moment).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

std::uint64_t clock_nanos() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() %
                                    1'000'000'000);
}

}  // namespace

Result<std::vector<std::string>> list_folder_names(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return Error::os(errno, folder.string());
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (e == nullptr) {
      int err = errno;
      ::closedir(dir);
      if (err != 0) return Error::os(err, folder.string());
      break;
    }
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Status copy_tree(const fs::path& source, const fs::path& target) {
  TRY(check_stop());
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return Error::os(errno, source.string());

  if (S_ISDIR(st.st_mode)) {
    // Only a real folder is merged into: a link standing at the target would
    // carry the copy somewhere else.
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) return err_exists(target);
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return Error::os(ec.value(), target.string());
    auto names = TRY(list_folder_names(source));
    for (const auto& name : names)
      if (auto s = copy_tree(source / name, target / name); !s) return s;
    return {};
  }
  // The file copy refuses an existing target itself, before any work.
  if (S_ISREG(st.st_mode)) return copy_file_data(source, target, false);
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path text = fs::read_symlink(source, ec);
    if (ec) return Error::os(ec.value(), source.string());
    if (::symlink(text.c_str(), target.c_str()) != 0) return Error::os(errno, target.string());
    return {};
  }
  return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.string()}}));
}

Status copy_folder_staged(const fs::path& source, const fs::path& target) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  register_temp_folder_seam(folder);

  // The folder is private while it fills; it gets the mode of any new folder
  // just before it takes its name.
  const long pid = static_cast<long>(::getpid());
  fs::path temp;
  bool made = false;
  for (int attempt = 0; attempt < kFolderAttempts && !made; ++attempt) {
    temp = folder / folder_temp_name(target.filename().native(), pid, g_folder_counter.fetch_add(1), clock_nanos());
    if (::mkdir(temp.c_str(), 0700) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      return Error::os(errno, temp.string());
    }
  }
  if (!made) return Error::os(EEXIST, temp.string());
  const mode_t folder_mode = 0777 & ~current_umask();

  Status result = [&]() -> Status {
    auto names = TRY(list_folder_names(source));
    for (const auto& name : names)
      if (auto s = copy_tree(source / name, temp / name); !s) return s;
    if (::chmod(temp.c_str(), folder_mode) != 0) return Error::os(errno, temp.string());
    if (auto s = rename_no_replace(temp, target); !s) {
      if (io_kind_of(s.error()) == IoKind::AlreadyExists) return err_exists(target);
      return s;
    }
    return {};
  }();
  if (result) return result;

  struct stat st {};
  bool target_free = ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
  if (stop_requested() && target_free) {
    ::chmod(temp.c_str(), folder_mode);
    if (rename_no_replace(temp, target)) return result;
  }
  std::error_code ec;
  fs::remove_all(temp, ec);
  return result;
}

}  // namespace quendral
