/*
 * Reads a descriptor directly or through a buffer, asking for a stop before each system read. The
 * unread bytes are buf_ from pos_ to end_; read() refills only when there are none. read_exact()
 * builds on read(), while read_to_end() empties the buffer and then reads the descriptor itself.
 */
#include "core/base/stoppable_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {

// The moved-from file is left with -1, so each descriptor has one owner and is closed once.
StoppableFile& StoppableFile::operator=(StoppableFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

StoppableFile::~StoppableFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> StoppableFile::read(std::span<std::uint8_t> buf) {
  TRY(check_stop());
  ssize_t n = ::read(fd_, buf.data(), buf.size());
  if (n < 0) return Error::os(errno);
  return static_cast<std::size_t>(n);
}

Result<std::size_t> stoppable_fill_buf(StoppableFile& file, std::span<std::uint8_t> buf,
                                       std::size_t filled) {
  auto n = TRY(file.read(buf.subspan(filled)));
  return filled + n;
}

Result<std::size_t> StoppableReader::read(std::span<std::uint8_t> out) {
  if (out.empty()) return std::size_t{0};
  // A request at least as large as the empty buffer skips it and saves a copy. This also covers a
  // capacity of 0.
  if (pos_ == end_ && out.size() >= buf_.size()) return file_.read(out);
  if (pos_ == end_) {
    auto filled = TRY(stoppable_fill_buf(file_, buf_, 0));
    // Set only after a successful read, so an error leaves the buffer empty.
    pos_ = 0;
    end_ = filled;
  }
  std::size_t n = std::min(out.size(), end_ - pos_);
  std::memcpy(out.data(), buf_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<std::size_t> stoppable_read(StoppableReader& reader, std::span<std::uint8_t> out) {
  return reader.read(out);
}

Result<std::size_t> StoppableReader::read_vectored(std::span<std::span<std::uint8_t>> outs) {
  for (auto& o : outs)
    if (!o.empty()) return read(o);
  return std::size_t{0};
}

Result<std::size_t> StoppableReader::read_retrying(std::span<std::uint8_t> out) {
  for (;;) {
    auto n = read(out);
    // Only EINTR is repeated, and a repeat that goes to the file passes check_stop() again.
    if (n || n.error().kind() != ErrorKind::Io || n.error().io_kind() != IoKind::Os ||
        n.error().os_code() != EINTR)
      return n;
  }
}

Result<std::size_t> StoppableReader::read_to_end(std::vector<std::uint8_t>& out) {
  std::size_t total = 0;
  // Buffered bytes precede the descriptor's position in the stream, so they must go out first.
  if (pos_ < end_) {
    out.insert(out.end(), buf_.begin() + pos_, buf_.begin() + end_);
    total += end_ - pos_;
    pos_ = end_ = 0;
  }
  std::uint8_t chunk[8192];
  for (;;) {
    TRY(check_stop());
    ssize_t n = ::read(file_.fd(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    if (n == 0) return total;
    out.insert(out.end(), chunk, chunk + n);
    total += static_cast<std::size_t>(n);
  }
}

Result<std::size_t> StoppableReader::read_to_string(std::string& out) {
  std::vector<std::uint8_t> bytes;
  // Collected apart, so `out` is unchanged on an error or invalid UTF-8, though the bytes read are
  // gone from the reader.
  auto n = read_to_end(bytes);
  if (!n) return n;
  if (!is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    return Error::io(IoKind::InvalidInput, Message("io.not_utf8"));
  out.append(bytes.begin(), bytes.end());
  return n;
}

Status StoppableReader::read_exact(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    auto n = TRY(read_retrying(out.subspan(got)));
    // The span asked for is not empty here, so 0 can only mean the end of the file.
    if (n == 0) return Error::io(IoKind::Other, Message("io.short_read"));
    got += n;
  }
  return {};
}

}  // namespace quendral
