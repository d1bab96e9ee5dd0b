/*
 * Reads records at a stream position through a movable buffer and, once a key hash is set,
 * decrypts their data in place. The four header bytes are never decrypted, yet they count in the
 * key stream, since its place follows the stream position. That key stream starts afresh with a
 * new RC4 key at every 1024-byte block, and one cipher is carried from record to record as long as
 * positions move forward within its block.
 */
#include "core/extract/biff_records.h"

#include <algorithm>
#include <cstring>

#include "core/base/utf8.h"
#include "core/base/little_endian.h"
#include "core/extract/utf16_text.h"
#include "core/extract/xls_encryption.h"

namespace quendral {
namespace {

constexpr std::uint64_t kBlock = 1024;

// How many leading data bytes of a record stay in clear in an encrypted
// stream.
std::size_t clear_bytes(std::uint16_t type, std::size_t size) {
  switch (type) {
    case 0x0809:  // BOF
    case 0x002F:  // FILEPASS
    case 0x00E1:  // InterfaceHdr
    case 0x0138:  // RRDHead
    case 0x0194:  // UsrExcl
    case 0x0195:  // FileLock
    case 0x0196:  // RRDInfo
      return size;
    case 0x0085:  // BOUNDSHEET: its stream position
      return std::min<std::size_t>(4, size);
    default:
      return 0;
  }
}

}  // namespace

void BiffRecordReader::decrypt_with(std::string h1) {
  h1_ = std::move(h1);
  cipher_.reset();
  block_ = 0;
  reached_ = 0;
}

bool BiffRecordReader::read(std::uint64_t at, std::size_t size, char* out) {
  while (size > 0) {
    // A position outside the buffer, ahead or behind, reloads it from exactly there, so seek()
    // need not touch the buffer.
    if (at < buffer_start_ || at >= buffer_start_ + buffer_length_) {
      buffer_start_ = at;
      buffer_length_ = stream_.read_at(at, buffer_, sizeof buffer_);
      if (buffer_length_ == 0) return false;
    }
    const std::size_t offset = static_cast<std::size_t>(at - buffer_start_);
    const std::size_t n = std::min(size, buffer_length_ - offset);
    std::memcpy(out, buffer_ + offset, n);
    out += n;
    at += n;
    size -= n;
  }
  return true;
}

void BiffRecordReader::decrypt(std::uint16_t type, std::uint64_t at, char* data, std::size_t size) {
  const std::size_t clear = clear_bytes(type, size);
  std::size_t i = 0;
  while (i < size) {
    const std::uint64_t p = at + i;
    const std::uint64_t block = p / kBlock;
    // RC4 only runs forward, so a new block or a step back needs a fresh cipher, which is then
    // skipped ahead to p.
    if (!cipher_ || block != block_ || p < reached_) {
      cipher_ = rc4_block_key(*h1_, static_cast<std::uint32_t>(block));
      block_ = block;
      reached_ = block * kBlock;
    }
    cipher_->skip(static_cast<std::size_t>(p - reached_));
    // The run stops at the block's end: 100 bytes at position 1000 are taken as 24 and then 76.
    const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(size - i, (block + 1) * kBlock - p));
    // The key stream is used for the bytes left in clear too.
    const std::size_t in_clear = i < clear ? std::min(run, clear - i) : 0;
    cipher_->skip(in_clear);
    cipher_->apply(data + i + in_clear, run - in_clear);
    reached_ = p + run;
    i += run;
  }
}

std::optional<BiffRecord> read_biff_record(BiffRecordReader& reader) {
  char header[4];
  const std::uint64_t at = reader.position_;
  if (!reader.read(at, 4, header)) return std::nullopt;
  const std::string_view h(header, 4);
  const std::uint16_t type = le16(h, 0);
  const std::uint16_t length = le16(h, 2);
  reader.data_.resize(length);
  if (length > 0 && !reader.read(at + 4, length, reader.data_.data())) return std::nullopt;
  // Moved on only after a whole read, so a failed one leaves the position at the same record.
  reader.position_ = at + 4 + length;
  if (reader.h1_) reader.decrypt(type, at + 4, reader.data_.data(), length);
  return BiffRecord{type, std::string_view(reader.data_.data(), length)};
}

std::string biff_string_text(std::string_view bytes, std::size_t count, std::uint8_t flags) {
  std::string text;
  if ((flags & 1) != 0) {
    // An odd last byte is dropped: 5 bytes hold 2 characters at most.
    append_utf16le(text, bytes.substr(0, std::min(bytes.size() / 2, count) * 2));
  } else {
    const std::string_view chars = bytes.substr(0, std::min(bytes.size(), count));
    if (is_ascii(chars)) return std::string(chars);
    for (char c : chars) append_utf8(text, static_cast<unsigned char>(c));
  }
  return text;
}

}  // namespace quendral
