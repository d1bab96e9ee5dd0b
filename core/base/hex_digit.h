#pragma once
// The one reader of hexadecimal digits: escapes, colours, percent-encoded
// paths, commit ids and checksums all read their digits here.

#include <string_view>

namespace quendral {

// The letters a hexadecimal digit may be written with: either case, or
// capitals only (the "uniXXXX" glyph names of PDF fonts).
enum class HexLetters { either_case, capitals };

// The value of the hexadecimal digit `c` (0 to 15), or -1 when it is none.
constexpr int hex_digit_value(char c, HexLetters letters = HexLetters::either_case) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (letters == HexLetters::either_case && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr bool is_hex_digit(char c) { return hex_digit_value(c) >= 0; }

// Whether every byte of `text` is a hexadecimal digit (true for an empty
// text: a caller that needs digits checks the length).
constexpr bool all_hex_digits(std::string_view text) {
  for (char c : text)
    if (!is_hex_digit(c)) return false;
  return true;
}

}  // namespace quendral
