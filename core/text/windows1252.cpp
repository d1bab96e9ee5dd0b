/*
 * Converts between bytes and characters with one 32-entry table for 0x80 to 0x9F: decoding indexes
 * it and encoding searches it, so both directions rest on the same data.
 */
#include "core/text/windows1252.h"

#include <array>

#include "core/base/utf8.h"

namespace quendral {
namespace {

// Bytes 0x80 to 0x9F; the undefined five map to the C1 control of their value.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t windows1252_char(unsigned char b) {
  return b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : char32_t{b};
}

std::string decode_cp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out.push_back(c);
    else
      append_utf8(out, windows1252_char(b));
  }
  return out;
}

std::optional<unsigned char> windows1252_byte(char32_t c) {
  // Outside 0x80 to 0x9F byte and character have the same value. U+0080 has to go on to the
  // search, which finds nothing because byte 0x80 means U+20AC; U+0081 is found there.
  if (c < 0x100 && (c < 0x80 || c > 0x9F)) return static_cast<unsigned char>(c);
  for (unsigned b = 0x80; b <= 0x9F; ++b)
    if (kHigh[b - 0x80] == c) return static_cast<unsigned char>(b);
  return std::nullopt;
}

}  // namespace quendral
