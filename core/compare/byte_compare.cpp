/*
 * Compares two files block by block and publishes progress as it goes. The worker opens both
 * sides, reads the same range from each and adds what differs to the shared findings, which other
 * threads may read meanwhile through atomics. A run ends as done or as failed, never both; one
 * that is stopped sets neither.
 */
#include "core/compare/byte_compare.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// A path may hold any bytes, so it is made valid UTF-8 before it goes into the error.
Error side_path_error(const std::filesystem::path& path, int errno_value) {
  return Error::os(errno_value, to_valid_utf8(path.native()));
}

// One side opened, when it is a regular file.
Result<OwnedFd> open_side(const std::filesystem::path& path) {
  auto file = open_regular(path.string());
  if (file) return std::move(*file).into_fd();
  if (is_not_regular_file(file.error())) {
    // A folder opens but cannot be read: the system's own answer.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return side_path_error(path, EISDIR);
    return std::move(file).error();
  }
  return side_path_error(path, file.error().os_code());
}

}  // namespace

std::optional<Error> ByteCompareFindings::failure() const {
  // The acquire pairs with the release in set_failure. While nothing has failed, a caller that
  // polls takes no lock.
  if (!failed_.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(failure_lock_);
  return failure_;
}

void ByteCompareFindings::lower_first_difference(std::uint64_t offset) {
  std::uint64_t current = first_difference_.load(std::memory_order_relaxed);
  // A failed exchange reloads `current`, so the loop ends once the offset is stored or an equal or
  // smaller one is there.
  while (offset < current && !first_difference_.compare_exchange_weak(current, offset, std::memory_order_relaxed)) {
  }
}

void ByteCompareFindings::set_failure(Error error) {
  {
    std::lock_guard lock(failure_lock_);
    failure_ = std::move(error);
  }
  // Must come after the error is stored, so that whoever sees the flag also finds the error.
  failed_.store(true, std::memory_order_release);
}

// pread may return less than asked, so this reads on until the span is full or the file ends. It
// does not move the descriptor's own position.
Result<std::size_t> read_bytes_into(int fd, std::uint64_t offset, std::span<char> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    const ssize_t n = ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      // A signal interrupted the call before it read anything; the same range is tried again.
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

Result<std::string> read_bytes_at(int fd, std::uint64_t offset, std::size_t count) {
  std::string out;
  out.resize(count);
  Result<std::size_t> got = read_bytes_into(fd, offset, std::span<char>(out.data(), out.size()));
  if (!got) return std::move(got).error();
  out.resize(*got);
  return out;
}

// `findings` must be set, as it is used without a test.
void compare_bytes_worker(const ByteCompare& compare, const StopFlag& stop) {
  ByteCompareFindings& found = *compare.findings;
  Result<OwnedFd> left = open_side(compare.left);
  if (!left) return found.set_failure(std::move(left).error());
  Result<OwnedFd> right = open_side(compare.right);
  if (!right) return found.set_failure(std::move(right).error());

  // Uses the sizes taken at the start, so bytes appended meanwhile are not compared.
  const std::uint64_t common = std::min(compare.left_size, compare.right_size);
  std::uint64_t position = 0;
  while (!stop.requested() && position < common) {
    const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(common - position, kByteCompareBlock));
    Result<std::string> a = read_bytes_at(left->get(), position, block);
    if (!a) return found.set_failure(side_path_error(compare.left, a.error().os_code()));
    Result<std::string> b = read_bytes_at(right->get(), position, block);
    if (!b) return found.set_failure(side_path_error(compare.right, b.error().os_code()));
    // If a block of 1000 yields 1000 bytes on one side and 600 on the other, 600 are compared and
    // 400 count as differing, with the first difference at 600 unless an earlier one was found.
    const std::size_t both = std::min(a->size(), b->size());
    std::uint64_t differing = 0;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < both; ++i) {
      if ((*a)[i] == (*b)[i]) continue;
      ++differing;
      if (!first) first = i;
    }
    // Bytes a file no longer has, after it shrank, are not the same.
    if (both < block) {
      differing += block - both;
      if (!first) first = both;
    }
    if (first) found.lower_first_difference(position + *first);
    found.add_differing(differing);
    // Moves on by the full block even after a short read, so the loop still reaches the common
    // length.
    position += block;
    found.set_compared(position);
  }
  if (stop.requested()) return;
  const std::uint64_t longer = std::max(compare.left_size, compare.right_size);
  // With sizes 10 and 14 this adds 4 differing bytes, and offset 10 becomes the first difference
  // unless a smaller one is known.
  if (longer != common) {
    found.lower_first_difference(common);
    found.add_differing(longer - common);
  }
  found.set_compared(longer);
  found.set_done();
}

}  // namespace quendral
