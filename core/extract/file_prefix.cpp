/*
 * Loads the start of a file, or all of a small enough one, into a string, going by what the reads
 * return and not by the reported size.
 */
#include "core/extract/file_prefix.h"

#include <unistd.h>

#include <cerrno>

#include "core/platform/regular_file.h"

namespace quendral {

std::optional<std::string> read_file_prefix(const std::string& path, std::uint64_t most) {
  const auto file = open_regular_file(path);
  if (!file) return std::nullopt;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, file->size())));
  std::size_t got = 0;
  while (got < most) {
    // Growing before the read keeps its length above 0; a full buffer would make read return 0,
    // which looks like the end of the file.
    if (bytes.size() - got < 65536 && bytes.size() < most)
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, bytes.size() + 1048576)));
    const ssize_t n = ::read(file->fd(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A file that would make the read wait (the kernel's log) has
      // nothing more for now.
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::optional<std::string> read_file_within(const std::string& path, std::uint64_t limit) {
  // One extra byte reveals a larger file: with a limit of 100, 101 bytes come back and are
  // refused. UINT64_MAX + 1 would wrap to 0.
  auto bytes = read_file_prefix(path, limit == UINT64_MAX ? limit : limit + 1);
  if (!bytes || bytes->size() > limit) return std::nullopt;
  return bytes;
}

}  // namespace quendral
