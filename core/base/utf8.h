#pragma once
// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above
// U+10FFFF).

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

// One sequence read at `at` (an offset inside the text): its code point and
// its length in bytes, or a length of 0 when the bytes there are broken.
struct Utf8Sequence {
  char32_t code_point = 0;
  std::size_t length = 0;
};
Utf8Sequence decode_utf8_at(std::string_view text, std::size_t at);

// The bytes of the character that begins at `at`: a whole sequence, or the
// broken part there that to_valid_utf8 and to_code_points take as one
// U+FFFD (at least one byte).
std::size_t utf8_character_bytes(std::string_view text, std::size_t at);

// The offset of the first byte that does not start a valid sequence, or npos.
std::size_t first_invalid_utf8(std::string_view text);

// Whether `tail` (at most three bytes) is the start of one character cut
// short: a lead byte and continuation bytes that still fit it.
bool is_cut_utf8_character(std::string_view tail);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t code_point);

// Removes the last character (a whole UTF-8 sequence, not just its last
// byte) of the text; an empty text stays empty.
void pop_last_character(std::string& text);

// The text with every broken sequence replaced by one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The code points of the text, each broken sequence as one U+FFFD; and back.
std::u32string to_code_points(std::string_view text);
std::string from_code_points(std::u32string_view points);

// Whether every byte of `text` is ASCII (below 0x80).
inline bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Whether bytes that may not be valid UTF-8 are better read as UTF-8 (with
// U+FFFD for what is broken) than as a one-byte legacy encoding: in their
// first 65,536 bytes, the valid characters outside ASCII outnumber the
// broken sequences. Pure ASCII with one broken byte is not.
bool looks_like_utf8(std::string_view bytes);

// Whether the text holds U+FFFD, the mark to_valid_utf8 leaves where bytes
// were broken.
inline bool holds_replacement_character(std::string_view text) {
  return text.find("\xEF\xBF\xBD") != std::string_view::npos;
}

inline bool is_valid_utf8(std::string_view text) {
  return first_invalid_utf8(text) == std::string_view::npos;
}

}  // namespace quendral
