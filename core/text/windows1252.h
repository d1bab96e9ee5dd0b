#pragma once
// Windows-1252, one byte a character: the decoding of every byte and its
// exact inverse. Bytes 0x80 to 0x9F follow the WHATWG table; the five bytes
// it leaves undefined stand for the C1 control characters of the same value,
// so every byte decodes.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The character byte `b` stands for.
char32_t windows1252_char(unsigned char b);

// The UTF-8 text of the bytes, one character per byte. Never fails.
std::string decode_cp1252(std::string_view bytes);

// The byte that decodes to `c`, or nothing when Windows-1252 has none.
std::optional<unsigned char> windows1252_byte(char32_t c);

}  // namespace quendral
