/*
 * Turns edited text back into file bytes in two steps. Line ends are widened first and the result
 * is encoded after, so an added CR takes the same width as its neighbours, two bytes in UTF-16.
 * Windows-1252 alone can refuse a character, and it then gives back no bytes.
 */
#include "core/text/saved_text.h"

#include "core/base/utf8.h"
#include "core/text/windows1252.h"

namespace quendral {
namespace {

void put_unit(std::string& out, char16_t unit, bool big_endian) {
  const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
  out.push_back(big_endian ? high : low);
  out.push_back(big_endian ? low : high);
}

void put_utf16(std::string& out, char32_t c, bool big_endian) {
  if (c < 0x10000) {
    put_unit(out, static_cast<char16_t>(c), big_endian);
    return;
  }
  // Above U+FFFF the value is split into two surrogates of ten bits each: U+1F600 leaves 0xF600,
  // which gives D83D and DE00.
  c -= 0x10000;
  put_unit(out, static_cast<char16_t>(0xD800 + (c >> 10)), big_endian);
  put_unit(out, static_cast<char16_t>(0xDC00 + (c & 0x3FF)), big_endian);
}

}  // namespace

SavedBytes encode_saved_text(std::string_view text, TextEncoding encoding, bool crlf) {
  std::string lines;
  if (crlf) {
    lines.reserve(text.size() + text.size() / 16);
    for (char c : text) {
      if (c == '\n') lines.push_back('\r');
      lines.push_back(c);
    }
    // The view now points into lines, which is declared outside the block so that it lives until
    // the encoding is done.
    text = lines;
  }
  SavedBytes saved;
  std::string& out = saved.bytes;
  switch (encoding) {
    case TextEncoding::Utf8:
      out.assign(text);
      break;
    case TextEncoding::Utf8Bom:
      out.reserve(text.size() + 3);
      out.append("\xEF\xBB\xBF").append(text);
      break;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
      const bool big = encoding == TextEncoding::Utf16Be;
      // Two bytes for each UTF-8 byte is the most UTF-16 takes; ASCII reaches it.
      out.reserve(2 + text.size() * 2);
      out.append(big ? "\xFE\xFF" : "\xFF\xFE");
      for (char32_t c : to_code_points(text)) put_utf16(out, c, big);
      break;
    }
    case TextEncoding::Windows1252:
      out.reserve(text.size());
      for (char32_t c : to_code_points(text)) {
        const std::optional<unsigned char> b = windows1252_byte(c);
        if (!b) {
          saved.unencodable = c;
          out.clear();
          return saved;
        }
        out.push_back(static_cast<char>(*b));
      }
      break;
  }
  return saved;
}

}  // namespace quendral
