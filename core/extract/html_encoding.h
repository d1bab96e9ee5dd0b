#pragma once
// The encoding of a web page, an e-book chapter or a package file: its
// byte-order mark, else (when the start holds no NUL byte) a charset that
// the first 8 KiB declare outside comments and scripts, then whether the
// bytes are UTF-8 after all; windows-1252 when nothing else holds. Bytes
// that are no text (a UTF-32 mark, a NUL byte near the start) have none.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/encoding_label.h"

namespace quendral {

// The part of the input read first, and the window searched for NUL bytes
// and a declared charset.
inline constexpr std::size_t HTML_HEAD_SIZE = 65536;
inline constexpr std::size_t HTML_SNIFF_SIZE = 8192;

// What the head alone decides.
struct HtmlEncodingStart {
  enum class State { NotText, Decided, NeedsUtf8Check } state = State::NotText;
  Encoding encoding = windows1252_encoding();  // Decided
  std::optional<Encoding> declared;            // NeedsUtf8Check
};

// Steps that look at the head (the first HTML_HEAD_SIZE bytes) only.
HtmlEncodingStart html_encoding_start(std::string_view head);

// The choice once the whole input has been checked for UTF-8.
Encoding html_encoding_finish(const HtmlEncodingStart& start, bool valid_utf8, std::string_view head);

// Checks bytes for UTF-8 in pieces, carrying only a character cut by a
// piece's end; such a character left at the very end is invalid.
class Utf8Check {
 public:
  void feed(std::string_view piece);
  bool valid() const { return valid_ && carry_.empty(); }

 private:
  bool valid_ = true;
  std::string carry_;
};

// A decoded document: a view of the input when it serves unchanged (after
// a byte-order mark), or text of its own.
struct HtmlText {
  std::string_view view;
  std::string owned;
  bool is_view = true;
  std::string_view text() const { return is_view ? view : std::string_view(owned); }
};

// The text of a whole document held in memory, or none when the bytes are
// not text. An empty input gives empty text.
std::optional<HtmlText> read_html_text(std::string_view bytes);

// The length of a byte-order mark at the start of `bytes` (UTF-8 first).
std::size_t byte_order_mark_length(std::string_view bytes);

}  // namespace quendral
