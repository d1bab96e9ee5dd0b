/*
 * Decodes bytes to code points and encodes them again, so that each byte which starts no valid
 * UTF-8 sequence comes out as U+FFFD.
 */
#include "app/commands/valid_text.h"

#include "core/base/utf8.h"

namespace quendral {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t i, char32_t* out) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  if (b < 0x80) {
    *out = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
  } else {
    // Continuation bytes, 0xC0 and 0xC1 (overlong ASCII) and 0xF5 up (past U+10FFFF) start
    // nothing.
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Well-formed bytes can still be overlong or a surrogate: E0 80 80 gives 0, ED A0 80 gives
  // 0xD800.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  *out = cp;
  return len;
}

}  // namespace

std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = sequence_length(text, i, &cp);
    if (len == 0) {
      out += U'\uFFFD';
      // Skips one byte only, so in E2 41 the "A" after the broken start survives.
      ++i;
    } else {
      out += cp;
      i += len;
    }
  }
  return out;
}

std::string from_code_points(std::u32string_view points) {
  std::string out;
  for (char32_t cp : points) append_utf8(out, cp);
  return out;
}

std::string valid_text(std::string_view bytes) { return from_code_points(to_code_points(bytes)); }

}  // namespace quendral
