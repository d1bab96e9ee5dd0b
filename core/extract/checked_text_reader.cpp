/*
 * Turns a source of bytes into pieces of text made of whole UTF-8 characters, through one fixed
 * buffer. A caller alternates fill and consume: fill hands out what still waits, or else reads and
 * checks the next block, and consume moves past it. The subclasses supply the bytes through
 * read_source, while the limit, the byte count and the flags are kept by the base class. Draining
 * comes last, because it reuses the buffer for bytes that are not checked.
 */
#include "core/extract/checked_text_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/base/utf8.h"

namespace quendral {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// The length of the text's leading run of ASCII bytes, eight at a time.
std::size_t ascii_prefix(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // The mask tests the top bit of eight bytes at once. The byte loop below then finds the exact
    // end inside the word that stopped the run, or finishes a tail shorter than eight bytes.
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

}  // namespace

SliceTextReader::SliceTextReader(std::string_view bytes) : CheckedTextReader(kUnlimited), rest_(bytes) {}

Result<std::size_t> SliceTextReader::read_source(char* buffer, std::size_t size) {
  const std::size_t n = std::min(size, rest_.size());
  std::memcpy(buffer, rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

StreamTextReader::StreamTextReader(ByteReader& inner) : CheckedTextReader(kUnlimited), inner_(inner) {}

Result<std::string_view> CheckedTextReader::fill() {
  for (;;) {
    // Once invalid is set, this line still gives out the good text before the bad byte, then an
    // empty view on each later call.
    if (pos_ < filled_ || invalid) return std::string_view(buffer_.data() + pos_, filled_ - pos_);
    // Keep the start of a character whose rest is still to come.
    const std::size_t k = held_ - filled_;
    std::memmove(buffer_.data(), buffer_.data() + filled_, k);
    pos_ = 0;
    filled_ = 0;
    held_ = k;
    if (remaining_ == 0) {
      // Bytes carried over here are a character that the limit cut in two; no further read can
      // complete it.
      if (k > 0) invalid = true;
      return std::string_view();
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kBufferSize - k));
    std::size_t n = 0;
    for (;;) {
      Result<std::size_t> got = read_source(buffer_.data() + k, want);
      if (got) {
        n = std::min(*got, want);
        break;
      }
      if (is_interrupted(got.error())) continue;
      failed = true;
      return std::move(got).error();
    }
    remaining_ -= n;
    if (n == 0) {
      if (k > 0) invalid = true;
      return std::string_view();
    }
    total_read += n;
    held_ = k + n;
    const std::string_view held(buffer_.data(), held_);
    // Most of an office part is ASCII: only the rest is decoded.
    const std::size_t ascii = ascii_prefix(held);
    std::size_t bad = first_invalid_utf8(held.substr(ascii));
    if (bad != std::string_view::npos) bad += ascii;
    if (bad == std::string_view::npos) {
      filled_ = held_;
    } else {
      filled_ = bad;
      if (!is_cut_utf8_character(held.substr(bad))) invalid = true;
    }
    const std::size_t from = std::min(k, filled_);
    if (!has_nul && std::memchr(buffer_.data() + from, 0, filled_ - from) != nullptr) has_nul = true;
    // A short read may bring just part of one character. An empty view would look like the end of
    // the text, so read on.
    if (filled_ == 0 && !invalid) continue;
    return std::string_view(buffer_.data() + pos_, filled_ - pos_);
  }
}

void CheckedTextReader::consume(std::size_t n) { pos_ = std::min(pos_ + n, filled_); }

CheckedTextReader& limited_reader_drain(CheckedTextReader& reader) {
  for (;;) {
    Result<std::string_view> text = reader.fill();
    if (!text || text->empty()) break;
    reader.consume(text->size());
  }
  if (reader.failed) return reader;
  // Checking stops at a broken character while the source may have more, so the rest is read raw
  // to complete total_read.
  while (reader.remaining_ > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(reader.remaining_, CheckedTextReader::kBufferSize));
    Result<std::size_t> got = reader.read_source(reader.buffer_.data(), want);
    if (!got) {
      if (is_interrupted(got.error())) continue;
      reader.failed = true;
      break;
    }
    const std::size_t n = std::min(*got, want);
    if (n == 0) break;
    reader.remaining_ -= n;
    reader.total_read += n;
  }
  // The buffer now holds unchecked bytes: nothing more is handed out.
  reader.pos_ = reader.filled_ = reader.held_ = 0;
  return reader;
}

}  // namespace quendral
