/*
 * Builds 512-byte tar headers and sends them, with member data and padding, through a buffer to a
 * file descriptor. For a member with data the caller uses TarWriter::header, then data, then pad
 * with the total size, since the next header must begin on a 512-byte boundary. Names and links of
 * more than 100 bytes go into records of their own ahead of the member's header. finish must come
 * last: bytes still held by BufferedFileWriter reach the file only through a flush.
 */
#include "core/archive/tar_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/try.h"

namespace quendral {

namespace {

constexpr std::size_t kNameField = 100;
constexpr std::size_t kLinkField = 100;
constexpr std::size_t kLinkAt = 157;

// The sixth byte tells the two forms apart: NUL here, a space in the GNU magic.
bool is_posix_ustar(const TarHeader& h) { return std::memcmp(h.data() + 257, "ustar\0", 6) == 0; }

}  // namespace

void put_tar_number(std::uint8_t* field, std::size_t width, std::uint64_t value) {
  const std::size_t digits = width - 1;
  // One byte is kept for the NUL and each octal digit holds 3 bits, so a width of 8 takes values
  // below 2,097,152 and a width of 12 those below 8 GiB. The test for 22 digits keeps the shift
  // under 64.
  if (digits >= 22 || value < (std::uint64_t{1} << (3 * digits))) {
    for (std::size_t i = digits; i-- > 0;) {
      field[i] = static_cast<std::uint8_t>('0' + (value & 7));
      value >>= 3;
    }
    field[digits] = 0;
    return;
  }
  std::memset(field, 0, width);
  for (std::size_t i = width; i-- > 1 && value != 0;) {
    field[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  field[0] = 0x80;
}

void seal_tar_header(TarHeader& h) {
  // The sum counts its own eight bytes as spaces. It is at most 512 * 255 = 130,560, which fits
  // the six octal digits before the NUL and the closing space.
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (std::uint8_t b : h) sum += b;
  put_tar_number(h.data() + 148, 7, sum);
  h[155] = ' ';
}

TarHeader gnu_tar_header(char type, std::uint64_t mode, std::uint64_t uid, std::uint64_t gid, std::uint64_t size,
                         std::uint64_t mtime) {
  TarHeader h{};
  put_tar_number(h.data() + 100, 8, mode);
  if (uid != 0) put_tar_number(h.data() + 108, 8, uid);
  if (gid != 0) put_tar_number(h.data() + 116, 8, gid);
  put_tar_number(h.data() + 124, 12, size);
  put_tar_number(h.data() + 136, 12, mtime);
  h[156] = static_cast<std::uint8_t>(type);
  std::memcpy(h.data() + 257, "ustar  ", 8);  // "ustar " and the version " \0"
  return h;
}

Status BufferedFileWriter::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (used_ == buffer_.size()) TRY(flush());
    const std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes = bytes.subspan(n);
  }
  return {};
}

Status BufferedFileWriter::flush() {
  std::size_t done = 0;
  // A write may take only part of the bytes, so the loop goes on from `done`.
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno);
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
  return {};
}

Status TarWriter::long_record(char type, const std::string& text) {
  std::string body = text;
  body.push_back('\0');
  TarHeader h = gnu_tar_header(type, 0644, 0, 0, body.size(), 0);
  std::memcpy(h.data(), "././@LongLink", 13);
  seal_tar_header(h);
  TRY(out_.write(h));
  TRY(out_.write(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size())));
  return pad(body.size());
}

Status TarWriter::header(TarHeader h, const std::string& name, const std::string& link) {
  const char type = static_cast<char>(h[156]);
  // Exactly 100 bytes still fit, without a NUL. A longer name goes out whole in its record first,
  // and its first 100 bytes stay in the field.
  if (name.size() > kNameField) TRY(long_record('L', name));
  std::memset(h.data(), 0, kNameField);
  std::memcpy(h.data(), name.data(), std::min(name.size(), kNameField));
  // A POSIX header may hold part of its name in the prefix field; the
  // whole name is now in the name field or its long record.
  if (is_posix_ustar(h)) std::memset(h.data() + 345, 0, 155);
  if (type == '1' || type == '2') {
    if (link.size() > kLinkField) TRY(long_record('K', link));
    std::memset(h.data() + kLinkAt, 0, kLinkField);
    std::memcpy(h.data() + kLinkAt, link.data(), std::min(link.size(), kLinkField));
  }
  // Sealed last, as the checksum covers the name and link fields changed above.
  seal_tar_header(h);
  return out_.write(h);
}

Status TarWriter::pad(std::uint64_t size) {
  static const TarHeader kZeros{};
  // 1,000 bytes need 24 more; the outer remainder turns 512 into 0 when the size is already a
  // multiple.
  const std::size_t n = static_cast<std::size_t>((512 - size % 512) % 512);
  return out_.write(std::span(kZeros.data(), n));
}

Status TarWriter::finish() {
  static const std::array<std::uint8_t, 1024> kZeros{};
  TRY(out_.write(kZeros));
  return out_.flush();
}

}  // namespace quendral
