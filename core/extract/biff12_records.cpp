/*
 * Reads type, length and data in turn from a buffered source and hands each record out as a view
 * into one reused vector. Every byte passes through the 8 KiB buffer, which refill() loads again
 * only when it is used up. An end or a read error is remembered in done_, so the source is not
 * asked again after it.
 */
#include "core/extract/biff12_records.h"

#include <cstring>

#include "core/base/little_endian.h"
#include "core/extract/text_sink.h"
#include "core/extract/utf16_text.h"

namespace quendral {

bool BufferedBytes::refill() {
  if (done_) return false;
  for (;;) {
    Result<std::size_t> got = inner_.read(buffer_, sizeof buffer_);
    if (!got) {
      if (is_interrupted(got.error())) continue;
      done_ = true;
      return false;
    }
    if (*got == 0) {
      done_ = true;
      return false;
    }
    pos_ = 0;
    end_ = *got;
    return true;
  }
}

std::optional<unsigned char> BufferedBytes::byte() {
  if (pos_ == end_ && !refill()) return std::nullopt;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

bool BufferedBytes::read(std::size_t size, std::vector<char>& out) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    if (pos_ == end_ && !refill()) return false;
    const std::size_t n = std::min(size - done, end_ - pos_);
    std::memcpy(out.data() + done, buffer_ + pos_, n);
    pos_ += n;
    done += n;
  }
  return true;
}

bool BufferedBytes::skip(std::uint64_t size) {
  while (size > 0) {
    if (pos_ == end_ && !refill()) return false;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - pos_));
    pos_ += n;
    size -= n;
  }
  return true;
}

std::optional<std::uint32_t> read_biff12_varint(BufferedBytes& reader, int most_bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < most_bytes; ++i) {
    const std::optional<unsigned char> b = reader.byte();
    if (!b) return std::nullopt;
    // The bytes 0x81 0x01 give 1 | 1 << 7 = 129. After most_bytes bytes the loop ends even if the
    // high bit is still set.
    value |= static_cast<std::uint32_t>(*b & 0x7F) << (7 * i);
    if ((*b & 0x80) == 0) break;
  }
  return value;
}

std::optional<Biff12Record> Biff12Reader::next() {
  for (;;) {
    const std::optional<std::uint32_t> type = read_biff12_varint(bytes_, 2);
    if (!type) return std::nullopt;
    const std::optional<std::uint32_t> length = read_biff12_varint(bytes_, 4);
    if (!length) return std::nullopt;
    if (*length > BIFF12_LONGEST_RECORD) {
      // The data must still be passed over, or the next type would be read from the middle of it.
      if (!bytes_.skip(*length)) return std::nullopt;
      continue;
    }
    if (!bytes_.read(*length, data_)) return std::nullopt;
    return Biff12Record{*type, std::string_view(data_.data(), data_.size())};
  }
}

std::optional<std::string> biff12_string(std::string_view data, std::size_t offset, std::size_t* end) {
  // The offset is compared first, since data.size() - offset would wrap for an offset past the
  // end.
  if (offset > data.size() || data.size() - offset < 4) return std::nullopt;
  const std::uint32_t count = le32(data, offset);
  if (count == 0xFFFFFFFF) {
    if (end != nullptr) *end = offset + 4;
    return std::string();
  }
  // Widened to 64 bits before doubling: a count of 0x80000000 would wrap to 0 in 32 bits and pass
  // the check below.
  const std::uint64_t bytes = std::uint64_t{count} * 2;
  if (bytes > data.size() - offset - 4) return std::nullopt;
  std::string text;
  append_utf16le(text, data.substr(offset + 4, bytes), DOCUMENT_TEXT_CAP);
  if (end != nullptr) *end = offset + 4 + bytes;
  return text;
}

}  // namespace quendral
