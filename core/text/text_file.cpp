#include "core/text/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/owned_fd.h"

namespace quendral {
namespace {

Error too_big(std::uint64_t size) {
  return Error::message("editor.too_big", {message_arg("size", size_message(size))});
}

struct ReadBytes {
  std::string bytes;
  bool more = false;  // the file holds bytes past the limit
};

// Reads at most `limit` bytes, then looks whether the file has more;
// `expected` sizes the first allocation. Reads come in multiples of eight
// bytes, which files of the kernel that report no size may insist on.
Result<ReadBytes> read_at_most(int fd, std::size_t limit, std::uint64_t expected) {
  constexpr std::size_t kStep = 65'536;
  ReadBytes out;
  std::string& bytes = out.bytes;
  const std::uint64_t first = (expected / kStep + 1) * kStep;
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, first)));
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got == limit) break;
      bytes.resize(std::min(limit, bytes.size() * 2));
    }
    const ssize_t n = read_retrying(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) return Error::os(errno);
    if (n == 0) {
      bytes.resize(got);
      return out;
    }
    got += static_cast<std::size_t>(n);
  }
  char probe[8];
  const ssize_t n = read_retrying(fd, probe, sizeof probe);
  if (n < 0) return Error::os(errno);
  out.more = n > 0;
  return out;
}

}  // namespace

Result<TextFile> load_text_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error::os(errno);
  if (!S_ISREG(st.st_mode)) return Error::message("editor.not_a_file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kEditableTextLimit) return too_big(size);

  // Non-blocking, so that a pipe put in the file's place cannot hang the
  // open; the opened file must still be a regular one.
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return Error::os(errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return Error::os(errno);
  if (!S_ISREG(opened.st_mode)) return Error::message("editor.not_a_file");
  // The read stops at the limit: a file that grew past it since its size
  // was read is refused, not read whole.
  Result<ReadBytes> read = read_at_most(fd.get(), kEditableTextLimit, size);
  if (!read) return std::move(read).error();
  if (read->more) {
    struct stat now {};
    const std::uint64_t grown = ::fstat(fd.get(), &now) == 0 ? static_cast<std::uint64_t>(now.st_size) : 0;
    return too_big(std::max<std::uint64_t>(grown, kEditableTextLimit + 1));
  }

  auto decoded = decode_text_file(read->bytes);
  if (!decoded) return Error::message("editor.binary");
  read->bytes = std::string();

  TextFile file;
  file.stamp = stamp_of(st);
  file.encoding = decoded->second;
  std::string& text = decoded->first;
  std::uint64_t cr_lf = 0, line_feeds = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++line_feeds;
    if (i > 0 && text[i - 1] == '\r') ++cr_lf;
  }
  file.crlf = uses_crlf(cr_lf, line_feeds);
  file.mixed_line_ends = cr_lf > 0 && cr_lf < line_feeds;
  if (cr_lf > 0) {
    std::size_t out = 0;
    std::size_t line = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      if (text[i] == '\n') {
        const bool ends_in_crlf = i > 0 && text[i - 1] == '\r';
        if (file.mixed_line_ends && ends_in_crlf != file.crlf) file.other_line_ends.push_back(line);
        ++line;
      }
      text[out++] = text[i];
    }
    text.resize(out);
  }
  file.text = std::move(text);
  return file;
}

}  // namespace quendral
