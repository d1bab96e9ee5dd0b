#pragma once
// The value of one character of the base64 alphabet.

namespace quendral {

// 0-63 for A-Z, a-z, 0-9, '+' and '/'; -1 for any other character.
inline int base64_digit_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace quendral
