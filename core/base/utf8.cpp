/*
 * Decodes, checks, repairs and writes UTF-8. decode_at() judges one sequence, and the loops step
 * by its length, or by its span when it is broken, so they move on by at least one byte each time.
 * to_valid_utf8() copies the part first_invalid_utf8() accepts and repairs from there.
 */
#include "core/base/utf8.h"

#include <cstdint>
#include <cstring>

namespace quendral {

namespace {

// The sequence at `i`: its code point and length, or length 0 when it is
// broken, with `span` the bytes that make up the broken part (at least 1):
// a lead byte and the continuation bytes that still fit it.
struct Decoded {
  char32_t cp = 0;
  std::size_t len = 0;
  std::size_t span = 1;
};

// `i` must lie inside `s`, as the first byte is read unchecked.
Decoded decode_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1, 1};
  std::size_t n = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0 and C1 could begin only overlong forms, and F5 and above only values past 0x10FFFF, so none
  // of them is a lead byte.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return {};
  }
  std::size_t k = 1;
  for (; k < n && i + k < s.size(); ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) break;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are refused
  // too.
  if (k == n && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) return {cp, n, n};
  // In E2 82 41 the loop stops at 41, so the span is 2 and the "A" is decoded by itself next.
  return {0, 0, k};
}

}  // namespace

Utf8Sequence decode_utf8_at(std::string_view text, std::size_t at) {
  const Decoded d = decode_at(text, at);
  // A NUL character also gives code point 0, but with length 1; only length 0 means broken.
  return {d.len == 0 ? 0 : d.cp, d.len};
}

std::size_t utf8_character_bytes(std::string_view text, std::size_t at) {
  const Decoded d = decode_at(text, at);
  return d.len == 0 ? d.span : d.len;
}

std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of plain ASCII, the most of every path and reply, go eight bytes
    // at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, sizeof word);
      // A set top bit in any of the eight bytes means a byte that is not ASCII, whatever the byte
      // order.
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode_at(s, i);
    if (d.len == 0) return i;
    i += d.len;
  }
  return std::string_view::npos;
}

// `cp` is written as given, so the caller must pass a valid code point. 0x20AC takes the third
// branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string to_valid_utf8(std::string_view bytes) {
  std::size_t i = first_invalid_utf8(bytes);
  if (i == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 2);
  out.append(bytes.substr(0, i));
  while (i < bytes.size()) {
    const Decoded d = decode_at(bytes, i);
    if (d.len == 0) {
      out += "\xEF\xBF\xBD";
      i += d.span;
    } else {
      out.append(bytes.substr(i, d.len));
      i += d.len;
    }
  }
  return out;
}

bool looks_like_utf8(std::string_view bytes) {
  // The cut may split the last character, which adds at most one replacement.
  const std::u32string points = to_code_points(bytes.substr(0, 65'536));
  std::size_t replaced = 0, above_ascii = 0;
  for (char32_t c : points) {
    if (c == 0xFFFD) ++replaced;
    if (c > 0x7F) ++above_ascii;
  }
  // Replacements are above ASCII too, so the subtraction cannot wrap. Plain ASCII compares 0 with
  // 0 and gives false.
  return above_ascii - replaced > replaced;
}

std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Decoded d = decode_at(text, i);
    out += d.len == 0 ? U'\uFFFD' : d.cp;
    i += d.len == 0 ? d.span : d.len;
  }
  return out;
}

std::string from_code_points(std::u32string_view points) {
  std::string out;
  out.reserve(points.size());
  for (char32_t cp : points) append_utf8(out, cp);
  return out;
}

void pop_last_character(std::string& text) {
  if (text.empty()) return;
  // Steps back over continuation bytes to the byte that starts the character; if there are only
  // continuation bytes, the whole text goes.
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

bool is_cut_utf8_character(std::string_view tail) {
  if (tail.empty() || tail.size() > 3) return false;
  const auto lead = static_cast<unsigned char>(tail[0]);
  std::size_t need = 0;
  // The second byte has a narrower range after some leads: it shuts out overlong forms (E0, F0),
  // surrogates (ED) and values past 0x10FFFF (F4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  // A tail with all its bytes is not cut: E2 82 can pass, E2 82 AC cannot.
  if (tail.size() >= need) return false;
  for (std::size_t i = 1; i < tail.size(); ++i) {
    const auto c = static_cast<unsigned char>(tail[i]);
    if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
  }
  return true;
}

}  // namespace quendral
