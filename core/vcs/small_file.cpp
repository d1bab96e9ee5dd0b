/*
 * Reads a regular file in 8 KiB pieces until its end or the size limit, and returns the bytes only
 * if they form valid UTF-8; a file that does not open gives an empty string.
 */
#include "core/vcs/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral::vcs {

std::string read_small_text(const std::filesystem::path& path) {
  constexpr std::size_t kLimit = 1 << 20;
  const OwnedFd fd = open_regular_fd(path.string());
  if (!fd.is_open()) return {};
  std::string text;
  char buffer[8192];
  while (text.size() < kLimit) {
    const ssize_t n = read_retrying(fd.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(text)) return {};
  return text;
}

}  // namespace quendral::vcs
