#include "core/archive/archive_write_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/archive/archive_file_kind.h"
#include "core/archive/image_registry.h"
#include "core/archive/listing_memory.h"
#include "core/base/stop.h"
#include "core/base/utf8.h"
#include "core/fs/copy_engine.h"
#include "core/fs/startup_cleanup.h"
#include "core/platform/atomic_write.h"
#include "core/platform/program_folders.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The lock file stays open (and its flock held) for the whole write.
class HeldWriteLock {
 public:
  HeldWriteLock() = default;
  HeldWriteLock(const HeldWriteLock&) = delete;
  HeldWriteLock& operator=(const HeldWriteLock&) = delete;
  ~HeldWriteLock() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Waits for other processes in short non-blocking tries, so that a stop
  // of this write also ends the wait.
  Status take(const fs::path& cache) {
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
      std::error_code ec;
      fs::create_directories(cache, ec);
      if (ec) return Error::os(ec.value(), cache.string());
    }
    if (::chmod(cache.c_str(), 0700) != 0) return Error::os(errno, cache.string());
    const fs::path lock = cache / "archive-writing.lock";
    fd_ = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) return Error::os(errno, lock.string());
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return {};
      if (errno != EWOULDBLOCK && errno != EINTR) return Error::os(errno, lock.string());
      if (stop_requested()) return stopped_io_error();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  int fd_ = -1;
};

bool is_read_only_kind(ArchiveKind kind) {
  return kind == ArchiveKind::DiskImage || kind == ArchiveKind::Mailbox || kind == ArchiveKind::OciLayout;
}

// Later than the old archive's time, so that every cache keyed by size and
// time sees the change: old + 1 ms, or old + 2 s on a coarse file system.
void place_after(const fs::path& temp, const struct timespec& old) {
  auto later = [&]() {
    struct stat st {};
    if (::stat(temp.c_str(), &st) != 0) return false;
    return st.st_mtim.tv_sec > old.tv_sec || (st.st_mtim.tv_sec == old.tv_sec && st.st_mtim.tv_nsec > old.tv_nsec);
  };
  if (later()) return;
  struct timespec times[2] = {{0, UTIME_OMIT}, old};
  times[1].tv_nsec += 1'000'000;
  if (times[1].tv_nsec >= 1'000'000'000) {
    times[1].tv_nsec -= 1'000'000'000;
    times[1].tv_sec += 1;
  }
  (void)::utimensat(AT_FDCWD, temp.c_str(), times, 0);
  if (later()) return;
  times[1] = old;
  times[1].tv_sec += 2;
  (void)::utimensat(AT_FDCWD, temp.c_str(), times, 0);
}

// The rename is done on the archive's own path: a symbolic link there is
// replaced by the new archive, and the file it led to keeps its bytes. The
// time and the permission bits are those of the archive that was read,
// through the link.
Status put_in_place(const fs::path& temp, const fs::path& archive, bool existed) {
  struct stat old {};
  if (::stat(archive.c_str(), &old) == 0) place_after(temp, old.st_mtim);
  struct stat again {};
  if (::stat(archive.c_str(), &again) != 0) {
    if (existed) return Error::os(errno, archive.string());
  } else if (::chmod(temp.c_str(), again.st_mode & 07777) != 0 && existed) {
    return Error::os(errno, temp.string());
  }
  if (::rename(temp.c_str(), archive.c_str()) != 0) return Error::os(errno, archive.string());
  return {};
}

// The disk or the quota ran out somewhere in the chain: the errno value.
std::optional<int> disk_full_code(const Error& error) {
  for (const Error* e = &error; e; e = e->cause())
    if (e->kind() == ErrorKind::Io && e->io_kind() == IoKind::Os && (e->os_code() == ENOSPC || e->os_code() == EDQUOT))
      return e->os_code();
  return std::nullopt;
}

}  // namespace

fs::path archive_temp_path(const fs::path& archive, long pid) {
  return archive.parent_path() /
         (to_valid_utf8(archive.filename().native()) + "." + std::to_string(pid) + ".quendral-tmp");
}

fs::path archive_tar_stage_path(const fs::path& archive, long pid) {
  return archive.parent_path() /
         (to_valid_utf8(archive.filename().native()) + "." + std::to_string(pid) + ".quendral-tar");
}

Status create_archive_locked_in(const std::optional<fs::path>& cache, const fs::path& archive, const KeepRule& rename,
                                const std::vector<PackItem>& items, const std::optional<std::string>& password,
                                bool hide_names) {
  auto kind = archive_file_kind(archive);
  if (!kind)
    return Error::io(IoKind::InvalidInput, Message("archive.not_readable", {{"path", archive.string()}}));
  if (*kind == ArchiveKind::Tar) {
    if (auto image = opened_container_image(archive); image && *image) kind = ArchiveKind::OciLayout;
  }
  if (is_read_only_kind(*kind) || is_split_7z_first_part(archive))
    return fs_error(IoKind::Other, Message("disk_image.read_only"));

  std::lock_guard process_lock(archive_writing_mutex());
  HeldWriteLock write_lock;
  if (cache) {
    if (auto s = write_lock.take(*cache); !s) return s;
  }

  ArchiveWrite write;
  write.kind = *kind;
  write.archive = archive;
  write.temp = archive_temp_path(archive, ::getpid());
  write.tar_stage = archive_tar_stage_path(archive, ::getpid());
  const fs::path marker = cache ? *cache / "archive-writing.pending" : fs::path();
  if (cache) {
    const nlohmann::json paths = {to_valid_utf8(write.temp.native()), to_valid_utf8(write.tar_stage.native())};
    (void)write_file_atomically(marker, paths.dump(), false);
  }
  struct stat st {};
  write.existed = ::stat(archive.c_str(), &st) == 0;
  write.password = password;
  write.hide_names = hide_names;
  write.rename = rename;
  write.items = items;

  Result<bool> written = write_archive(write);
  Status result;
  if (!written) {
    ::unlink(write.temp.c_str());
    ::unlink(write.tar_stage.c_str());
    // A full disk is said of the archive, whichever member and whichever
    // temporary file the writer was at.
    if (const std::optional<int> full = disk_full_code(written.error()))
      result = Error::os(*full, to_valid_utf8(archive.native()));
    else
      result = std::move(written).error();
  } else {
    result = put_in_place(write.temp, archive, write.existed);
  }
  forget_cached_listing(archive);
  if (result && *written) {
    if (auto used = archive_password_for(archive, password); used && !used->empty())
      remember_archive_password(archive, *used);
  }
  if (cache) ::unlink(marker.c_str());
  return result;
}

Status create_archive_locked(const fs::path& archive, const KeepRule& rename, const std::vector<PackItem>& items,
                             const std::optional<std::string>& password, bool hide_names) {
  return create_archive_locked_in(app_cache_dir(), archive, rename, items, password, hide_names);
}

}  // namespace quendral
