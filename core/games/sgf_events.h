#pragma once
// Smart Game Format (Go records) read as a stream of events: a tree opens
// or closes, a node starts, a property with its raw values. The reader is
// lenient and never fails on bad input: what does not fit is passed over.
// Only the read itself can fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/regular_file.h"

namespace quendral {

inline constexpr std::size_t SGF_VALUE_COUNT_LIMIT = 4096;
inline constexpr std::size_t SGF_VALUE_LIMIT = 131072;
inline constexpr std::size_t SGF_PROPERTY_BYTES_LIMIT = 1048576;

enum class SgfEventKind : std::uint8_t { Open, Close, Node, Property, End, ReadError };

struct SgfEvent {
  SgfEventKind kind = SgfEventKind::End;
  std::uint64_t offset = 0;  // of the "(", ")", ";" or the identifier
  std::string identifier;    // at most 8 upper-case letters
  std::vector<std::string> values;  // raw (escapes kept); empty when not kept
};

// A game-record text read through a 64 KiB buffer, at most `read_limit`
// bytes (more is a read error).
class GameTextReader {
 public:
  GameTextReader(RegularFile file, std::uint64_t read_limit) : file_(std::move(file)), limit_(read_limit) {}
  explicit GameTextReader(std::string_view text) : text_(text), in_memory_(true), limit_(UINT64_MAX) {}

  // The byte at the cursor, or none at the end (or after a read error).
  std::optional<unsigned char> peek() {
    if (pos_ < buffer_.size()) return static_cast<unsigned char>(buffer_[pos_]);
    return peek_after_fill();
  }
  void advance() { ++pos_; }
  // Passes over the rest of a value up to and past its closing "]" (a
  // backslash escapes the byte after it); false when the text ends first.
  bool skip_value();
  // The unread bytes of the buffer, reading more when none are left (empty
  // at the end or after a read error); they count as read.
  std::string_view take_buffered();
  std::uint64_t offset() const { return base_ + pos_; }
  bool failed() const { return failed_; }

 private:
  std::optional<unsigned char> peek_after_fill();
  bool fill();
  std::optional<RegularFile> file_;
  std::string_view text_;
  std::string buffer_;
  bool in_memory_ = false;
  std::uint64_t limit_;
  std::uint64_t base_ = 0;  // file offset of the buffer's first byte
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool done_ = false;
};

// Opens a record file for reading as text; none when it cannot be opened
// or is not a regular file.
std::optional<GameTextReader> open_game_text_file(const std::string& path, std::uint64_t read_limit);

// The next event. Without `keep_values` every value is reported empty (it
// is still counted, up to SGF_VALUE_COUNT_LIMIT).
SgfEvent next_sgf_event(GameTextReader& reader, bool keep_values);
// The same into `event`, whose buffers are reused: a scan over a large
// collection takes its events without allocating.
void next_sgf_event(GameTextReader& reader, bool keep_values, SgfEvent& event);

// A property value as text: escapes and soft line breaks resolved (at most
// 64 KiB), decoded as UTF-8 or else in the encoding `charset` labels
// (windows-1252 when it labels none); `simple` joins the words with single
// spaces, otherwise the text is only trimmed.
std::string sgf_property_text(std::string_view raw, std::string_view charset, bool simple);

}  // namespace quendral
