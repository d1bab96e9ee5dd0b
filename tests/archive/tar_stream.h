#pragma once
// Test helpers: the bytes of a tar holding whatever entries a test needs,
// hostile ones included, a pipe that streams a tar and presses stop once a
// given file has started to be written, and one that streams the first
// part of a tar and the rest when the test lets it go.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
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
// The bytes written so far of the member file being made at `member`: an
// unnamed file of its folder that this process holds open, or a file under
// a temporary name beside it (".NAME.quendral-tmp-…") while incomplete; the
// file itself once whole.
inline std::uintmax_t member_bytes_so_far(const std::filesystem::path& member) {
  std::error_code ec;
  struct stat st {};
  if (::lstat(member.c_str(), &st) == 0) return static_cast<std::uintmax_t>(st.st_size);
  const std::string temp = "." + member.filename().string() + ".quendral-tmp-";
  std::uintmax_t most = 0;
  for (auto it = std::filesystem::directory_iterator(member.parent_path(), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (it->path().filename().string().starts_with(temp) && ::lstat(it->path().c_str(), &st) == 0)
      most = std::max(most, static_cast<std::uintmax_t>(st.st_size));
  // An unnamed file shows under /proc as "<folder>/#<inode> (deleted)".
  const std::string unnamed = member.parent_path().string() + "/#";
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code link_ec;
    const std::string target = std::filesystem::read_symlink(it->path(), link_ec).string();
    if (!link_ec && target.starts_with(unnamed) && ::stat(it->path().c_str(), &st) == 0)
      most = std::max(most, static_cast<std::uintmax_t>(st.st_size));
  }
  return most;
}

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
    while (member_bytes_so_far(watched_) == 0 && std::chrono::steady_clock::now() < deadline)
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

// Streams `bytes` through the pipe `pipe` (made here): the first `first`
// of them as soon as a reader opens it, the rest when `let_go` is called or
// the stream is destroyed. A reader that stops early only ends the feeding.
class PausedStream {
 public:
  PausedStream(const std::filesystem::path& pipe, std::string bytes, std::size_t first)
      : bytes_(std::move(bytes)), first_(std::min(first, bytes_.size())) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);
    ::mkfifo(pipe.c_str(), 0600);
    thread_ = std::thread([this, pipe] { feed(pipe); });
  }
  ~PausedStream() {
    let_go();
    thread_.join();
    ::sigaction(SIGPIPE, &previous_, nullptr);
  }
  void let_go() {
    std::lock_guard hold(lock_);
    going_ = true;
    wake_.notify_all();
  }

 private:
  static void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void feed(const std::filesystem::path& pipe) {
    // No reader yet is no reason to hang: the pipe is opened without
    // waiting, again and again until one comes or the test gives up.
    int fd = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
      fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        std::unique_lock hold(lock_);
        if (wake_.wait_for(hold, std::chrono::milliseconds(5), [&] { return going_; })) return;
      }
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    write_all(fd, bytes_.data(), first_);
    {
      std::unique_lock hold(lock_);
      wake_.wait(hold, [&] { return going_; });
    }
    write_all(fd, bytes_.data() + first_, bytes_.size() - first_);
    ::close(fd);
  }

  std::string bytes_;
  std::size_t first_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool going_ = false;
  struct sigaction previous_ {};
  std::thread thread_;
};

}  // namespace quendral::testing
