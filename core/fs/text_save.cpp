#include "core/fs/text_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <variant>
#include <string>

#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/fs/copy_engine.h"
#include "core/platform/file_extras.h"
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

// Rewrites the file in place; `file` is open on it, or not open when the
// file does not exist yet.
SaveOutcome rewrite_in_place(const fs::path& target, OwnedFd& file, std::string_view bytes) {
  if (!file.is_open()) {
    file = OwnedFd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.is_open()) return io_failure(errno);
  }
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
