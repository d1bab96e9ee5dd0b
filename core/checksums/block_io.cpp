#include "core/checksums/block_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

}  // namespace

Status hash_open_file(int fd, Digest& digest, std::vector<std::uint8_t>& buffer, const StopFlag& stop,
                      const BlockDone& done, const std::string& what) {
  ensure_buffer(buffer);
  if (stop.requested()) return Error::stopped();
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
