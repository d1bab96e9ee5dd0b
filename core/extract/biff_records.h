#pragma once
// The records of a legacy workbook stream (BIFF5/7 and BIFF8): a 16-bit
// type, a 16-bit length and that many bytes, read through one 8 KiB buffer
// and decrypted when the workbook is encrypted with the default password.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extract/compound_file.h"
#include "core/extract/rc4.h"

namespace quendral {

struct BiffRecord {
  std::uint16_t type = 0;
  std::string_view data;  // valid until the next record is read
};

class BiffRecordReader {
 public:
  explicit BiffRecordReader(const CfbStream& stream) : stream_(stream) {}

  std::uint64_t size() const { return stream_.size(); }
  // The stream position of the next record.
  std::uint64_t position() const { return position_; }
  void seek(std::uint64_t position) { position_ = position; }
  // Decrypts every record from here on with the key hash `h1`.
  void decrypt_with(std::string h1);

 private:
  friend std::optional<BiffRecord> read_biff_record(BiffRecordReader& reader);
  bool read(std::uint64_t at, std::size_t size, char* out);
  void decrypt(std::uint16_t type, std::uint64_t at, char* data, std::size_t size);

  const CfbStream& stream_;
  std::uint64_t position_ = 0;
  char buffer_[8192];
  std::uint64_t buffer_start_ = 0;
  std::size_t buffer_length_ = 0;
  std::vector<char> data_;
  // The decryption: the key hash, the block of the key stream and the
  // position it has reached.
  std::optional<std::string> h1_;
  std::optional<Rc4> cipher_;
  std::uint64_t block_ = 0;
  std::uint64_t reached_ = 0;
};

// The next record, decrypted when the reader is set to; none when it
// cannot be read whole.
std::optional<BiffRecord> read_biff_record(BiffRecordReader& reader);

// `count` characters of a BIFF string: 16-bit (UTF-16LE) when bit 0 of
// `flags` is set, else one byte each (U+0000 to U+00FF); never more bytes
// than `bytes` holds.
std::string biff_string_text(std::string_view bytes, std::size_t count, std::uint8_t flags);

}  // namespace quendral
