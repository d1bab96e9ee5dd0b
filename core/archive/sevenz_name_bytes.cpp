/*
 * Converts member names between UTF-16 and file name bytes, with a range of characters standing
 * for single bytes, so that a name written and read back keeps its bytes.
 */
#include "core/archive/sevenz_name_bytes.h"

#include "core/base/utf8.h"

namespace quendral {

namespace {

constexpr char32_t kFirstByteCharacter = 0xEF80;
constexpr char32_t kLastByteCharacter = 0xEFFF;
// A byte's character less the byte.
constexpr char32_t kByteCharacterBase = 0xEF00;

bool stands_for_a_byte(char32_t c) { return c >= kFirstByteCharacter && c <= kLastByteCharacter; }

// Low byte first, as UTF-16LE wants. The unit must fit 16 bits; larger characters are split by the
// caller.
void put_unit(std::string& out, char32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

std::string sevenz_name_bytes(std::u16string_view stored) {
  std::string name;
  name.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    char32_t c = stored[i];
    // A high and a low surrogate make one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // U+1F600. The ++i steps over the low half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < stored.size() && stored[i + 1] >= 0xDC00 && stored[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (stored[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (stands_for_a_byte(c))
      name.push_back(static_cast<char>(c - kByteCharacterBase));
    else
      append_utf8(name, c);
  }
  return name;
}

void put_sevenz_name(std::string& out, std::string_view name) {
  std::size_t at = 0;
  while (at < name.size()) {
    const Utf8Sequence s = decode_utf8_at(name, at);
    if (s.length == 0 || stands_for_a_byte(s.code_point)) {
      // Each byte by itself: a broken one, or one of a character that
      // would read back as bytes.
      const std::size_t bytes = s.length == 0 ? 1 : s.length;
      // A broken byte 0xE9 becomes U+EFE9. The character U+EF80, bytes EE BE 80, becomes the three
      // units EFEE, EFBE and EF80.
      for (std::size_t k = 0; k < bytes; ++k)
        put_unit(out, kByteCharacterBase + static_cast<unsigned char>(name[at + k]));
      at += bytes;
      continue;
    }
    if (s.code_point >= 0x10000) {
      const char32_t v = s.code_point - 0x10000;
      put_unit(out, 0xD800 + (v >> 10));
      put_unit(out, 0xDC00 + (v & 0x3FF));
    } else {
      put_unit(out, s.code_point);
    }
    at += s.length;
  }
  put_unit(out, 0);
}

}  // namespace quendral
