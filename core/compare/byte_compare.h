#pragma once
// Files that are neither text nor documents, compared byte by byte on a
// thread of their own in 1 MiB blocks. Its findings are published while it
// works, so the view shows the count of differing bytes and the first
// difference as they are found; the values only ever move forwards.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "core/base/result.h"
#include "core/base/stop.h"

namespace quendral {

inline constexpr std::size_t kByteCompareBlock = 1'048'576;
inline constexpr std::uint64_t kNoDifference = std::numeric_limits<std::uint64_t>::max();

// What the byte compare has found so far, shared by the compare thread and
// whoever shows it.
class ByteCompareFindings {
 public:
  std::uint64_t differing() const { return differing_.load(std::memory_order_relaxed); }
  // The smallest offset found to differ, or kNoDifference.
  std::uint64_t first_difference() const { return first_difference_.load(std::memory_order_relaxed); }
  // Bytes compared; when done, the larger of the two sizes.
  std::uint64_t compared() const { return compared_.load(std::memory_order_relaxed); }
  // The whole common length was compared without a stop.
  bool done() const { return done_.load(std::memory_order_acquire); }
  // A file could not be opened or read: the system's error, once set.
  std::optional<Error> failure() const;

  void add_differing(std::uint64_t n) { differing_.fetch_add(n, std::memory_order_relaxed); }
  void lower_first_difference(std::uint64_t offset);
  void set_compared(std::uint64_t n) { compared_.store(n, std::memory_order_relaxed); }
  void set_done() { done_.store(true, std::memory_order_release); }
  void set_failure(Error error);

 private:
  std::atomic<std::uint64_t> differing_{0};
  std::atomic<std::uint64_t> first_difference_{kNoDifference};
  std::atomic<std::uint64_t> compared_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> failed_{false};
  mutable std::mutex failure_lock_;
  std::optional<Error> failure_;
};

struct ByteCompare {
  std::filesystem::path left, right;
  std::uint64_t left_size = 0, right_size = 0;  // from metadata at the start
  std::shared_ptr<ByteCompareFindings> findings;
};

// Up to `count` bytes of the open file from `offset` (fewer at its end).
Result<std::string> read_bytes_at(int fd, std::uint64_t offset, std::size_t count);
// The same into `into`, filled until it is full or the file ends: how many
// bytes it holds now. For a loop that reads many blocks into one buffer.
Result<std::size_t> read_bytes_into(int fd, std::uint64_t offset, std::span<char> into);

// The thread body: compares the common length block by block, looking at
// `stop` before each block; then counts the longer file's tail as
// differing and sets done. A file that cannot be opened or read sets the
// failure; a file that shrank meanwhile counts its missing bytes as
// differing.
void compare_bytes_worker(const ByteCompare& compare, const StopFlag& stop);

}  // namespace quendral
