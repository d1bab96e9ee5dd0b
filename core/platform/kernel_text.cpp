#include "core/platform/kernel_text.h"

#include <unistd.h>

#include <cerrno>

#include "core/platform/regular_file.h"

namespace quendral {

std::string kernel_text(const std::filesystem::path& path) {
  std::string text;
  const OwnedFd fd = open_regular_fd(path.string());
  if (!fd.is_open()) return text;
  // Files of a few megabytes too: the fdinfo of a queue with many watches.
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace quendral
