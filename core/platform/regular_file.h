#pragma once
// Opening a file of the user's to read it. Only a regular file is read: a
// FIFO, a socket or a device put in place of a document would block the
// reader for ever or never end, so the file is opened without waiting
// (O_NONBLOCK) and checked with fstat before any read. The descriptor stays
// non-blocking: a file on disk ignores it, and the few regular files whose
// reads would wait for more (/proc/kmsg, a trace pipe) answer EAGAIN, which
// a reader takes as the end of what there is for now. Every read of outside
// content opens its file here; the files the program keeps for itself are
// read by `read_kept_file`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/owned_fd.h"
#include "core/base/result.h"
#include "core/base/stoppable_reader.h"

struct stat;

namespace quendral {

class RegularFile {
 public:
  RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  RegularFile(RegularFile&& o) noexcept : fd_(o.fd_), size_(o.size_) { o.fd_ = -1; }
  RegularFile& operator=(RegularFile&& o) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  int fd() const { return fd_; }
  // The size fstat gave when the file was opened.
  std::uint64_t size() const { return size_; }
  // The descriptor, handed over to its new owner.
  OwnedFd into_fd() &&;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Whether a symbolic link in the file's own place is followed.
enum class RegularFileLinks { Follow, Refuse };

// The file at `path` opened read-only. Errors: the system's error with the
// path (a link where links are refused is ELOOP), or "file.not_plain"
// {path} for anything but a regular file.
Result<RegularFile> open_regular(const std::string& path, RegularFileLinks links = RegularFileLinks::Follow);
// The same for `name` in the open folder `folder`.
Result<RegularFile> open_regular_at(int folder, const std::string& name,
                                    RegularFileLinks links = RegularFileLinks::Follow);
// The same, giving the file's status too.
Result<RegularFile> open_regular_at(int folder, const std::string& name, RegularFileLinks links, struct stat& status);

// Whether `error` is the refusal of something that is not a regular file.
bool is_not_regular_file(const Error& error);

// The file at `path` opened read-only, or none when it cannot be opened or
// is not a regular file.
std::optional<RegularFile> open_regular_file(const std::string& path);

// The descriptor of the regular file at `path`, or a closed one.
OwnedFd open_regular_fd(const std::string& path);

// The regular file at `path` for reads under the thread's stop flag;
// the errors of `open_regular`.
Result<StoppableFile> open_stoppable_file(const std::string& path);

// The same for an archive read as a stream from its start, which may also
// come through a named pipe: a pipe is opened to be read as it is written
// (waiting for its writer); anything else but a regular file is refused.
Result<StoppableFile> open_stream_file(const std::string& path);

// Reads up to `size` bytes at `offset` (interrupted reads repeated) and
// gives how many were read: fewer at the end of the file or on an error.
std::size_t read_file_at(const RegularFile& file, std::uint64_t offset, char* buffer, std::size_t size);

}  // namespace quendral
