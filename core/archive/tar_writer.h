#pragma once
// Our writer of plain tar streams in the GNU form: headers with the magic
// "ustar  ", numbers too large for their octal field in base-256, names and
// link names that do not fit written before their header as "L" and "K"
// records. Kept headers of an old archive are copied as they are, with a
// new name and checksum.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/base/result.h"

namespace quendral {

using TarHeader = std::array<std::uint8_t, 512>;

// Writes a number into a header field: octal digits and a NUL when they
// fit, else the base-256 form (first byte 0x80, the value big-endian).
void put_tar_number(std::uint8_t* field, std::size_t width, std::uint64_t value);
// The header's checksum, computed again over its bytes.
void seal_tar_header(TarHeader& header);

// Appends bytes to a file through an 8 KiB buffer.
class BufferedFileWriter {
 public:
  explicit BufferedFileWriter(int fd) : fd_(fd) {}
  Status write(std::span<const std::uint8_t> bytes);
  Status flush();

 private:
  int fd_;
  std::array<std::uint8_t, 8192> buffer_{};
  std::size_t used_ = 0;
};

class TarWriter {
 public:
  explicit TarWriter(BufferedFileWriter& out) : out_(out) {}
  // A header of our own: GNU magic, `name` and `link` (long ones behind L
  // and K records), then the rest as the caller filled it in.
  Status header(TarHeader header, const std::string& name, const std::string& link);
  Status data(std::span<const std::uint8_t> bytes) { return out_.write(bytes); }
  // Zeros up to the next 512-byte block after `size` bytes of data.
  Status pad(std::uint64_t size);
  // Two zero blocks, then the buffer is flushed.
  Status finish();

 private:
  Status long_record(char type, const std::string& text);
  BufferedFileWriter& out_;
};

// A fresh GNU header: type, mode word, owner ids, size and time set, name
// and link left for TarWriter::header.
TarHeader gnu_tar_header(char type, std::uint64_t mode, std::uint64_t uid, std::uint64_t gid, std::uint64_t size,
                         std::uint64_t mtime);

}  // namespace quendral
