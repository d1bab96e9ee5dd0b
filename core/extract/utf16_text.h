#pragma once
// UTF-16LE text as binary office formats store it (compound-file names,
// strings of binary workbooks), turned into UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

// Appends the characters of `bytes` read as UTF-16LE (an odd last byte is
// ignored, unpaired surrogates become U+FFFD); stops before a character
// that would take `out` past `most` bytes.
void append_utf16le(std::string& out, std::string_view bytes, std::size_t most = std::string::npos);

}  // namespace quendral
