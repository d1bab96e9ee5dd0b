#include "core/checksums/block_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace quendral {
namespace {

// One read of at most `size` bytes; a read cut short by a signal is made
// again after another look at the stop flag.
Result<std::size_t> read_block(int fd, std::uint8_t* data, std::size_t size, const StopFlag& stop,
                               const std::string& what) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Error::os(errno, what);
    if (stop.requested()) return Error::stopped();
  }
}

void ensure_buffer(std::vector<std::uint8_t>& buffer) {
  if (buffer.size() < kSumsBlock) buffer.assign(kSumsBlock, 0);
}

// Files from this size on are read one block ahead on a thread of their
// own, so that copying the next block out of the page cache overlaps with
// hashing this one; that takes about as long as the hashing itself.
constexpr std::uint64_t kReadAheadFrom = 4 * kSumsBlock;

// Two buffers that a reader thread fills in turn while the caller hashes
// the other one.
class ReadAhead {
 public:
  ReadAhead(int fd, std::vector<std::uint8_t>& first, const StopFlag& stop, const std::string& what)
      : fd_(fd), stop_(stop), what_(what) {
    slots_[0].data = &first;
    for (std::size_t i = 1; i < kSlots; ++i) {
      slots_[i].own.assign(kSumsBlock, 0);
      slots_[i].data = &slots_[i].own;
    }
    reader_ = std::thread([this] { read_all(); });
  }
  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    reader_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block (empty at the end) until `release`; or the read's error.
  Result<std::span<const std::uint8_t>> next() {
    Slot& slot = slots_[next_ % kSlots];
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slot.full; });
    if (slot.error) return *slot.error;
    return std::span<const std::uint8_t>(slot.data->data(), slot.size);
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      slots_[next_ % kSlots].full = false;
    }
    ++next_;
    changed_.notify_all();
  }

 private:
  struct Slot {
    std::vector<std::uint8_t>* data = nullptr;
    std::vector<std::uint8_t> own;
    std::size_t size = 0;
    std::optional<Error> error;
    bool full = false;
  };

  void read_all() {
    for (std::size_t i = 0;; ++i) {
      Slot& slot = slots_[i % kSlots];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return quit_ || !slot.full; });
        if (quit_) return;
      }
      auto n = read_block(fd_, slot.data->data(), kSumsBlock, stop_, what_);
      {
        std::lock_guard lock(mutex_);
        slot.size = n.ok() ? *n : 0;
        if (!n.ok()) slot.error = n.error();
        slot.full = true;
      }
      changed_.notify_all();
      if (!n.ok() || *n == 0) return;
    }
  }

  const int fd_;
  const StopFlag& stop_;
  const std::string& what_;
  static constexpr std::size_t kSlots = 2;
  Slot slots_[kSlots];
  std::size_t next_ = 0;
  bool quit_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread reader_;
};

Status hash_read_ahead(int fd, Digest& digest, std::vector<std::uint8_t>& buffer, const StopFlag& stop,
                       const BlockDone& done, const std::string& what) {
  ReadAhead blocks(fd, buffer, stop, what);
  for (;;) {
    auto block = blocks.next();
    if (!block.ok()) return block.error();
    if (block->empty()) return {};
    digest.update(*block);
    const std::size_t n = block->size();
    blocks.release();
    if (done) done(n);
    if (stop.requested()) return Error::stopped();
  }
}

}  // namespace

Status hash_open_file(int fd, Digest& digest, std::vector<std::uint8_t>& buffer, const StopFlag& stop,
                      const BlockDone& done, const std::string& what) {
  ensure_buffer(buffer);
  if (stop.requested()) return Error::stopped();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= kReadAheadFrom)
    return hash_read_ahead(fd, digest, buffer, stop, done, what);
  for (;;) {
    auto n = read_block(fd, buffer.data(), kSumsBlock, stop, what);
    if (!n.ok()) return n.error();
    if (*n == 0) return {};
    digest.update({buffer.data(), *n});
    if (done) done(*n);
    if (stop.requested()) return Error::stopped();
  }
}

Result<std::uint64_t> pass_bytes(int in, int out, std::uint64_t limit, Digest& digest,
                                 std::vector<std::uint8_t>& buffer, const StopFlag& stop, const BlockDone& done,
                                 const std::string& in_what, const std::string& out_what) {
  ensure_buffer(buffer);
  if (stop.requested()) return Error::stopped();
  std::uint64_t moved = 0;
  while (moved < limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kSumsBlock, limit - moved));
    auto n = read_block(in, buffer.data(), want, stop, in_what);
    if (!n.ok()) return n.error();
    if (*n == 0) break;
    if (Status w = write_all(out, buffer.data(), *n, out_what); !w.ok()) return w.error();
    digest.update({buffer.data(), *n});
    moved += *n;
    if (done) done(*n);
    if (stop.requested()) return Error::stopped();
  }
  return moved;
}

Status write_all(int fd, const void* data, std::size_t size, const std::string& what) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, what);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Status sync_file(int fd, const std::string& what) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return Error::os(errno, what);
  }
  return {};
}

}  // namespace quendral
