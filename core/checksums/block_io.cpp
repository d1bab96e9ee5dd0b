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

// One read of at most `size` bytes (at `offset` when one is given); a read
// cut short by a signal is made again after another look at the stop flag.
Result<std::size_t> read_once(int fd, std::uint8_t* data, std::size_t size, std::optional<std::uint64_t> offset,
                              const StopFlag& stop, const std::string& what) {
  for (;;) {
    const ssize_t n = offset ? ::pread(fd, data, size, static_cast<off_t>(*offset)) : ::read(fd, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Error::os(errno, what);
    if (stop.requested()) return Error::stopped();
  }
}

Result<std::size_t> read_block(int fd, std::uint8_t* data, std::size_t size, const StopFlag& stop,
                               const std::string& what) {
  return read_once(fd, data, size, std::nullopt, stop, what);
}

void ensure_buffer(std::vector<std::uint8_t>& buffer) {
  if (buffer.size() < kSumsBlock) buffer.assign(kSumsBlock, 0);
}

// Files from this size on take a second thread (SubtreeHashing under
// BLAKE3, else ReadAhead), so that copying blocks out of the page cache
// overlaps with hashing; that takes about as long as the hashing itself.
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

// The whole block at `offset`, short only where the file ends: a file
// system may hand a read back short (a network or FUSE one), and a short
// block is taken for the file's last.
Result<std::size_t> pread_block(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset,
                                const StopFlag& stop, const std::string& what) {
  std::size_t got = 0;
  while (got < size) {
    auto n = read_once(fd, data + got, size - got, offset + got, stop, what);
    if (!n.ok()) return n.error();
    if (*n == 0) break;
    got += *n;
  }
  return got;
}

// A large file under BLAKE3. A whole block at a whole number of blocks into
// the input is a subtree of the hash on its own, so the caller's thread and
// a second one each take the next block, read it and hash it where it
// landed, in the cache of the core that read it; the caller joins the
// subtrees to the digest in their order. Handing each block from a reading
// thread to a hashing one cost a third more work than reading and hashing
// it in place (the block moved between the cores' caches, the threads woke
// each other), work that fell on one core whenever another program held
// the second. The first short block (or error) ends the file; blocks taken
// after it are dropped.
class SubtreeHashing {
 public:
  SubtreeHashing(int fd, std::uint64_t offset, std::uint64_t first_chunk, Blake3Simd simd,
                 std::vector<std::uint8_t>& first, const StopFlag& stop, const std::string& what)
      : fd_(fd), offset_(offset), first_chunk_(first_chunk), simd_(simd), stop_(stop), what_(what), mine_(first) {
    theirs_.assign(kSumsBlock, 0);
    helper_ = std::thread([this] { help(); });
  }
  ~SubtreeHashing() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    helper_.join();
  }
  SubtreeHashing(const SubtreeHashing&) = delete;
  SubtreeHashing& operator=(const SubtreeHashing&) = delete;

  // Joins every block to `hasher` in order, hashing blocks here as well
  // while the next one to join is not ready. The bytes of the file's last,
  // short block go through `digest`.
  Status run(Digest& digest, Blake3& hasher, const BlockDone& done) {
    for (std::uint64_t k = 0;; ++k) {
      Block block;
      for (;;) {
        std::optional<std::uint64_t> taken;
        {
          std::unique_lock lock(mutex_);
          Block& slot = blocks_[k % kWindow];
          if (slot.ready) {
            block = std::move(slot);
            slot = Block();
            joined_ = k + 1;
            break;
          }
          if (stop_.requested()) return Error::stopped();
          taken = take();
          // None to take: block k is in the helper's hands.
          if (!taken) changed_.wait(lock, [&] { return slot.ready; });
        }
        if (taken) hash_block(*taken, mine_);
      }
      changed_.notify_all();
      if (block.error) return *block.error;
      if (block.size == kSumsBlock) {
        hasher.append(block.subtree);
      } else if (block.size > 0) {
        digest.update({block.data, block.size});
      }
      if (block.size > 0 && done) done(block.size);
      if (block.size < kSumsBlock) return {};
      if (stop_.requested()) return Error::stopped();
    }
  }

 private:
  struct Block {
    bool ready = false;
    std::size_t size = 0;
    Blake3::Subtree subtree;
    const std::uint8_t* data = nullptr;  // a short block's bytes
    std::optional<Error> error;
  };
  static constexpr std::uint64_t kNoEnd = ~std::uint64_t{0};
  // How far past the next block to join the blocks taken may reach: the
  // two in hand and one finished by each thread.
  static constexpr std::uint64_t kWindow = 4;

  // With the mutex held: the next block, when one may be taken now.
  std::optional<std::uint64_t> take() {
    if (quit_ || next_ > end_ || next_ >= joined_ + kWindow || stop_.requested()) return std::nullopt;
    return next_++;
  }

  void help() {
    for (;;) {
      std::optional<std::uint64_t> taken;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return quit_ || next_ > end_ || next_ < joined_ + kWindow || stop_.requested(); });
        taken = take();
      }
      if (!taken || !hash_block(*taken, theirs_)) return;
    }
  }

  // Reads block k into `buffer` and hashes it; false when it ends the file.
  bool hash_block(std::uint64_t k, std::vector<std::uint8_t>& buffer) {
    Block b;
    b.ready = true;
    auto n = pread_block(fd_, buffer.data(), kSumsBlock, offset_ + k * kSumsBlock, stop_, what_);
    if (!n.ok()) {
      b.error = n.error();
    } else if (*n == kSumsBlock) {
      b.size = kSumsBlock;
      b.subtree = Blake3::hash_subtree({buffer.data(), kSumsBlock},
                                       first_chunk_ + k * (kSumsBlock / Blake3::kChunkLen), simd_);
    } else {
      b.size = *n;
      b.data = buffer.data();
    }
    const bool last = !n.ok() || *n < kSumsBlock;
    {
      std::lock_guard lock(mutex_);
      if (k <= end_) blocks_[k % kWindow] = std::move(b);
      if (last && k < end_) end_ = k;
    }
    changed_.notify_all();
    return !last;
  }

  const int fd_;
  const std::uint64_t offset_;
  const std::uint64_t first_chunk_;
  const Blake3Simd simd_;
  const StopFlag& stop_;
  const std::string& what_;
  std::vector<std::uint8_t>& mine_;
  std::vector<std::uint8_t> theirs_;
  Block blocks_[kWindow];
  std::uint64_t next_ = 0;    // the next block to take
  std::uint64_t joined_ = 0;  // the blocks joined so far
  std::uint64_t end_ = kNoEnd;
  bool quit_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread helper_;
};

Status hash_subtrees(int fd, Digest& digest, Blake3& hasher, std::vector<std::uint8_t>& buffer, const StopFlag& stop,
                     const BlockDone& done, const std::string& what) {
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  if (offset < 0) return hash_read_ahead(fd, digest, buffer, stop, done, what);
  SubtreeHashing blocks(fd, static_cast<std::uint64_t>(offset), hasher.bytes_fed() / Blake3::kChunkLen, hasher.simd(),
                        buffer, stop, what);
  return blocks.run(digest, hasher, done);
}

}  // namespace

Status hash_open_file(int fd, Digest& digest, std::vector<std::uint8_t>& buffer, const StopFlag& stop,
                      const BlockDone& done, const std::string& what) {
  ensure_buffer(buffer);
  if (stop.requested()) return Error::stopped();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= kReadAheadFrom) {
    Blake3* hasher = digest.blake3();
    if (hasher && hasher->bytes_fed() % kSumsBlock == 0)
      return hash_subtrees(fd, digest, *hasher, buffer, stop, done, what);
    return hash_read_ahead(fd, digest, buffer, stop, done, what);
  }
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
