/*
 * Reads a text file in two stages: one probe read that decides between text and binary, then a
 * loop for the rest. The bytes are checked as UTF-8 only at the end, once all of them are held, so
 * a character split between two reads is not mistaken for a broken one.
 */
#include "core/extract/read_text_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {

std::optional<std::string> read_text_file(const std::string& path, std::uint64_t limit) {
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return std::nullopt;
  std::string data(TEXT_PROBE_SIZE, '\0');
  ssize_t got;
  do {
    got = ::read(file->fd(), data.data(), TEXT_PROBE_SIZE);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::nullopt;
  data.resize(static_cast<std::size_t>(got));
  if (data.find('\0') != std::string::npos) return std::nullopt;

  // The rest, at most `limit` bytes more; the size the file had when it was
  // opened sizes the buffer, never past the limit.
  std::uint64_t left = limit;
  // A file that shrank to less than the probe gives 0 here instead of wrapping around.
  data.reserve(data.size() + static_cast<std::size_t>(std::min<std::uint64_t>(
                                 left, file->size() > data.size() ? file->size() - data.size() : 0)));
  char buffer[65536];
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buffer));
    got = ::read(file->fd(), buffer, want);
    if (got < 0) {
      // A signal interrupted the read before any byte came, so it is repeated.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
    left -= static_cast<std::uint64_t>(got);
  }

  const std::size_t bad = first_invalid_utf8(data);
  if (bad == std::string::npos) return data;
  if (looks_like_utf8(data)) return to_valid_utf8(data);
  // For example, the bytes "caf" followed by a lone 0xE9 give "caf".
  data.resize(bad);
  return data;
}

}  // namespace quendral
