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

#include "core/base/error.h"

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

// Where SGF events are taken from: text in memory (`SgfText`), or a games
// file read as a decoded stream (core/chess's `SgfStreamEvents`).
class SgfEventSource {
 public:
  virtual ~SgfEventSource() = default;
  // The next event into `event`, whose buffers are reused: a scan over a
  // large collection takes its events without allocating. Without
  // `keep_values` every value is reported empty (it is still counted, up to
  // SGF_VALUE_COUNT_LIMIT). A failed read is an event of kind ReadError.
  virtual void next(bool keep_values, SgfEvent& event) = 0;
  // Why the read failed, once a ReadError event was given.
  virtual std::optional<Error> read_error() const { return std::nullopt; }
  // The unread bytes as they lie, reading more when none are left (empty
  // at the end or after a failed read); they count as read. For a scan
  // that passes over the text itself; they stay valid until the next call.
  virtual std::string_view take_buffered() = 0;
};

// SGF text in memory; offsets count from its first byte.
class SgfText final : public SgfEventSource {
 public:
  explicit SgfText(std::string_view text) : text_(text) {}
  void next(bool keep_values, SgfEvent& event) override;
  std::string_view take_buffered() override;

  // The tokenizer's cursor.
  std::optional<unsigned char> peek() const {
    if (pos_ < text_.size()) return static_cast<unsigned char>(text_[pos_]);
    return std::nullopt;
  }
  void advance() { ++pos_; }
  bool skip_value();
  std::uint64_t offset() const { return pos_; }
  bool failed() const { return false; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The next event of `source`.
SgfEvent next_sgf_event(SgfEventSource& source, bool keep_values);

// A property value as text: escapes and soft line breaks resolved (at most
// 64 KiB), decoded as UTF-8 or else in the encoding `charset` labels
// (windows-1252 when it labels none); `simple` joins the words with single
// spaces, otherwise the text is only trimmed.
std::string sgf_property_text(std::string_view raw, std::string_view charset, bool simple);

}  // namespace quendral
