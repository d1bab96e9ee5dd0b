#pragma once
// Test helpers: the bytes of a tar holding whatever entries a test needs,
// hostile ones included, and a pipe that streams a tar and presses stop
// once a given file has started to be written.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/stop.h"

namespace quendral::testing {

struct TarEntry {
  std::string name;
  unsigned type = AE_IFREG;
  std::string data;
  std::string symlink;
  std::string hardlink;
  unsigned mode = 0644;
  time_t mtime = 1'600'000'000;
};

inline TarEntry file(std::string name, std::string data, unsigned mode = 0644) {
  TarEntry t;
  t.name = std::move(name);
  t.data = std::move(data);
  t.mode = mode;
  return t;
}
inline TarEntry folder(std::string name, unsigned mode, time_t mtime) {
  TarEntry t;
  t.name = std::move(name);
  t.type = AE_IFDIR;
  t.mode = mode;
  t.mtime = mtime;
  return t;
}
inline TarEntry symlink(std::string name, std::string target) {
  TarEntry t;
  t.name = std::move(name);
  t.type = AE_IFLNK;
  t.symlink = std::move(target);
  return t;
}
inline TarEntry hardlink(std::string name, std::string target) {
  TarEntry t;
  t.name = std::move(name);
  t.hardlink = std::move(target);
  return t;
}
inline TarEntry special(std::string name, unsigned type) {
  TarEntry t;
  t.name = std::move(name);
  t.type = type;
  return t;
}

// The bytes of a plain tar holding `entries` as given, however hostile.
inline std::string tar_bytes(const std::vector<TarEntry>& entries) {
  size_t room = 1 << 20;
  for (const TarEntry& t : entries) room += t.data.size() + 4096;
  std::vector<char> buffer(room);
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const TarEntry& t : entries) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, t.name.c_str());
    archive_entry_set_mtime(e, t.mtime, 0);
    archive_entry_set_perm(e, t.mode);
    if (!t.hardlink.empty()) {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_hardlink(e, t.hardlink.c_str());
      archive_entry_set_size(e, 0);
    } else {
      archive_entry_set_filetype(e, t.type);
      if (!t.symlink.empty()) archive_entry_set_symlink(e, t.symlink.c_str());
      archive_entry_set_size(e, t.type == AE_IFREG ? static_cast<la_int64_t>(t.data.size()) : 0);
    }
    archive_write_header(a, e);
    if (t.type == AE_IFREG && t.hardlink.empty()) archive_write_data(a, t.data.data(), t.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

// Makes a named pipe at `pipe` and streams `bytes` into it from a thread of
// its own: the first half, then, once `watched` has begun to fill, a stop
// request and the rest. The reader that sees the stop closes the pipe early,
// so SIGPIPE is ignored while the stream lasts.
class StreamThenStop {
 public:
  StreamThenStop(const std::filesystem::path& pipe, std::string bytes, std::filesystem::path watched, StopFlag stop)
      : bytes_(std::move(bytes)), watched_(std::move(watched)), stop_(stop) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);
    ::mkfifo(pipe.c_str(), 0600);
    thread_ = std::thread([this, pipe] { feed(pipe); });
  }
  ~StreamThenStop() {
    thread_.join();
    ::sigaction(SIGPIPE, &previous_, nullptr);
  }

 private:
  void feed(const std::filesystem::path& pipe) {
    int fd = ::open(pipe.c_str(), O_WRONLY);
    if (fd < 0) return;
    const size_t half = bytes_.size() / 2;
    (void)::write(fd, bytes_.data(), half);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    struct stat st {};
    while ((::lstat(watched_.c_str(), &st) != 0 || st.st_size == 0) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    stop_.request();
    (void)::write(fd, bytes_.data() + half, bytes_.size() - half);
    ::close(fd);
  }

  std::string bytes_;
  std::filesystem::path watched_;
  StopFlag stop_;
  struct sigaction previous_ {};
  std::thread thread_;
};

}  // namespace quendral::testing
