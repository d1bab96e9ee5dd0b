#include "core/fs/text_save.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <variant>

#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/fs/copy_engine.h"
#include "core/platform/file_extras.h"
#include "core/platform/free_bytes.h"
#include "core/text/saved_text.h"

namespace quendral {
namespace fs = std::filesystem;
namespace {

SaveError io_failure(int errno_value) {
  return SaveError{.kind = SaveError::Kind::Io, .character = 0, .io = Error::os(errno_value)};
}

// Writes all of `bytes` from the file's start; 0 or the errno.
int write_from_start(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

SaveOutcome stamp_after_write(const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return io_failure(errno);
  return stamp_of(st);
}

// The first 40 characters of the file's name, as text.
std::string name_part(const fs::path& target) {
  const std::u32string name = to_code_points(target.filename().native());
  return from_code_points(std::u32string_view(name).substr(0, 40));
}

std::atomic<std::uint64_t> g_temp_counter{0};

fs::path temp_name(const fs::path& folder, const std::string& name) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::string file = "." + name + ".quendral-" + std::to_string(::getpid()) + "-" +
                           std::to_string(g_temp_counter.fetch_add(1)) + "-" + std::to_string(now.tv_nsec) + ".tmp";
  return folder / file;
}

bool trivially_owned(const struct stat& st, int fd) {
  return st.st_nlink == 1 && st.st_uid == ::geteuid() && !has_acl_or_extattrs(fd);
}

// Whether a failed write ran out of room: the disk, the quota, or the
// largest file the process may write.
bool out_of_room(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// Puts the file's length and modification time back as `before` had them,
// as far as the file system lets us, so that a refused save leaves the file
// as the editor read it.
void undo_reservation(int fd, const struct stat& before) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return;
  const bool resized = now.st_size != before.st_size;
  if (!resized && now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec) return;
  if (resized && ::ftruncate(fd, before.st_size) != 0) return;
  const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ::futimens(fd, times);
}

// Makes sure the file can take `length` bytes before the first of its own is
// overwritten: a rewrite that runs out of room half way leaves neither the
// old text nor the new. Its blocks up to `length` are reserved where the
// file system can (which lengthens a shorter file); where it cannot, the
// room left on it must cover what the file lacks. Answers 0, or the errno
// with the file as `before` found it.
int reserve_room(int fd, const struct stat& before, std::uint64_t length) {
  if (length == 0) return 0;
  // Checked first: a file lengthened past the limit earns the process a
  // SIGXFSZ besides the error.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && length > limit.rlim_cur)
    return EFBIG;
  int err = 0;
  do {
    err = ::fallocate(fd, 0, 0, static_cast<off_t>(length)) == 0 ? 0 : errno;
  } while (err == EINTR);
  if (err == 0) return 0;
  if (out_of_room(err)) {
    undo_reservation(fd, before);
    return err;
  }
  // No reservation here (the file system has none, or refuses it): the
  // blocks the new length needs beyond those the file holds must be free.
  const std::uint64_t block = before.st_blksize > 0 ? static_cast<std::uint64_t>(before.st_blksize) : 4096;
  const std::uint64_t wanted = (length + block - 1) / block * block;
  const std::uint64_t held = before.st_blocks > 0 ? static_cast<std::uint64_t>(before.st_blocks) * 512 : 0;
  if (wanted > held) {
    const std::optional<std::uint64_t> room = free_bytes_on(fd);
    if (room && *room < wanted - held) return ENOSPC;
  }
  return 0;
}

// Rewrites the file in place; `file` is open on it, or not open when the
// file does not exist yet. Nothing of the file is overwritten until the room
// for all of `bytes` is known to be there.
SaveOutcome rewrite_in_place(const fs::path& target, OwnedFd& file, std::string_view bytes) {
  if (!file.is_open()) {
    file = OwnedFd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.is_open()) return io_failure(errno);
  }
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) return io_failure(errno);
  if (const int err = reserve_room(file.get(), before, bytes.size())) return io_failure(err);
  if (const int err = write_from_start(file.get(), bytes)) return io_failure(err);
  if (::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) return io_failure(errno);
  if (::fsync(file.get()) != 0) return io_failure(errno);
  if (const int err = file.close()) return io_failure(err);
  return stamp_after_write(target);
}

// The temporary route gave way to rewriting in place.
struct InPlaceInstead {};

// Replaces the target through a temporary file. `existing` is the target's
// status when it exists. Answers InPlace when the folder refuses new files
// or the group cannot be kept.
std::variant<SaveOutcome, InPlaceInstead> replace_through_temp(const fs::path& target, const struct stat* existing,
                                                          std::string_view bytes) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = name_part(target);
  // Recorded before the temporary file exists, as the copy engine's are: a
  // save cut short by a kill leaves nothing that the next start keeps.
  record_temp_folder(folder);
  OwnedFd temp;
  fs::path temp_path;
  for (int attempt = 0;; ++attempt) {
    temp_path = temp_name(folder, name);
    temp = OwnedFd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (temp.is_open()) break;
    const int err = errno;
    if (err == EEXIST && attempt < 8) continue;
    if (err == EACCES || err == EPERM || err == EROFS) return InPlaceInstead{};
    return SaveOutcome(io_failure(err));
  }
  auto give_up = [&](int err) {
    temp.close();
    ::unlink(temp_path.c_str());
    return SaveOutcome(io_failure(err));
  };
  if (existing != nullptr) {
    struct stat st {};
    if (::fstat(temp.get(), &st) != 0) return give_up(errno);
    if (st.st_gid != existing->st_gid && ::fchown(temp.get(), static_cast<uid_t>(-1), existing->st_gid) != 0) {
      temp.close();
      ::unlink(temp_path.c_str());
      return InPlaceInstead{};
    }
    if (::fchmod(temp.get(), existing->st_mode & 0777) != 0) return give_up(errno);
  }
  if (const int err = write_from_start(temp.get(), bytes)) return give_up(err);
  if (::fsync(temp.get()) != 0) return give_up(errno);
  if (const int err = temp.close()) {
    ::unlink(temp_path.c_str());
    return SaveOutcome(io_failure(err));
  }
  if (::rename(temp_path.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_path.c_str());
    return SaveOutcome(io_failure(err));
  }
  return stamp_after_write(target);
}

}  // namespace

Error save_error(const SaveError& failure) {
  switch (failure.kind) {
    case SaveError::Kind::ChangedOnDisk:
      return Error::message("editor.changed");
    case SaveError::Kind::Unencodable: {
      std::string c;
      append_utf8(c, failure.character);
      return Error::message("editor.unencodable", {{"char", c}});
    }
    case SaveError::Kind::Io:
      break;
  }
  return failure.io ? *failure.io : Error::os(EIO);
}

SaveOutcome save_merged_side(const fs::path& path, std::string_view text, TextEncoding encoding, bool crlf,
                             const std::optional<FileStamp>& expected) {
  SavedBytes saved = encode_saved_text(text, encoding, crlf);
  if (saved.unencodable)
    return SaveError{.kind = SaveError::Kind::Unencodable, .character = *saved.unencodable, .io = std::nullopt};
  if (expected && changed_on_disk(path, *expected))
    return SaveError{.kind = SaveError::Kind::ChangedOnDisk, .character = 0, .io = std::nullopt};

  // Writing to the file a link names keeps the link a link.
  fs::path target = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }

  OwnedFd file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open() && errno != ENOENT) return io_failure(errno);
  struct stat st {};
  if (file.is_open()) {
    if (::fstat(file.get(), &st) != 0) return io_failure(errno);
    if (!S_ISREG(st.st_mode))
      return SaveError{.kind = SaveError::Kind::Io, .character = 0, .io = Error::message("editor.not_a_file")};
  }
  if (!file.is_open() || trivially_owned(st, file.get())) {
    auto replaced = replace_through_temp(target, file.is_open() ? &st : nullptr, saved.bytes);
    if (auto* done = std::get_if<SaveOutcome>(&replaced)) return std::move(*done);
  }
  return rewrite_in_place(target, file, saved.bytes);
}

}  // namespace quendral
