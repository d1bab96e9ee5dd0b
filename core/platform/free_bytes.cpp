/*
 * Asks the system for a file system's figures, by path or by open descriptor, and turns either
 * answer into bytes through one shared product.
 */
#include "core/platform/free_bytes.h"

#include <sys/statvfs.h>

#include <limits>

namespace quendral {

namespace {

std::uint64_t available_bytes(const struct statvfs& st) {
  const std::uint64_t blocks = st.f_bavail;
  const std::uint64_t size = st.f_frsize;
  // Dividing first shows whether the product would wrap; a fragment size of 0 skips the division
  // and gives 0.
  if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size)
    return std::numeric_limits<std::uint64_t>::max();
  return blocks * size;
}

}  // namespace

std::optional<std::uint64_t> free_bytes_at(const std::filesystem::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  return available_bytes(st);
}

std::optional<std::uint64_t> free_bytes_on(int fd) {
  struct statvfs st {};
  if (::fstatvfs(fd, &st) != 0) return std::nullopt;
  return available_bytes(st);
}

}  // namespace quendral
