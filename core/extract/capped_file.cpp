/*
 * Charges every read of a package file against a budget held beside it. Exact reads are loops over
 * the single read, so they pay the same way, while seeking leaves the budget alone; reading the
 * same bytes twice is therefore paid twice.
 */
#include "core/extract/capped_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/extract/byte_reader.h"

namespace quendral {

std::uint64_t capped_file_budget(std::uint64_t size) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kSlack = 1048576;
  // Compared by division, since size * 8 + kSlack could wrap before a check on the result.
  if (size > (kMax - kSlack) / 8) return kMax;
  return size * 8 + kSlack;
}

Result<std::size_t> capped_file_read(CappedFile& file, char* buffer, std::size_t size) {
  if (file.remaining == 0) return Error::io(IoKind::Other, kReadPastBudget);
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, file.remaining));
  const ssize_t got = ::read(file.file.fd(), buffer, want);
  if (got < 0) return Error::os(errno);
  // Only bytes that arrived are charged, so a short read costs no more than it gave.
  file.remaining -= static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

Status capped_file_read_exact(CappedFile& file, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    Result<std::size_t> got = capped_file_read(file, buffer + done, size - done);
    if (!got) {
      if (is_interrupted(got.error())) continue;
      return got.error();
    }
    // Without this a file that ends early would keep the loop going forever.
    if (*got == 0) return Error::io(IoKind::Other, kShortRead);
    done += *got;
  }
  return {};
}

Result<std::uint64_t> capped_file_seek(CappedFile& file, std::int64_t offset, int whence) {
  const off_t at = ::lseek(file.file.fd(), static_cast<off_t>(offset), whence);
  if (at < 0) return Error::os(errno);
  return static_cast<std::uint64_t>(at);
}

}  // namespace quendral
