#pragma once
// The bytes of a 7z member's name. A 7z holds its names in UTF-16. 7-Zip
// on Linux stores each byte of a file name that is no UTF-8 as one
// character of U+EF80..U+EFFF (U+EF80 for 0x80, up to U+EFFF for 0xFF),
// and a character of that range that a name holds as UTF-8 as its three
// bytes the same way; it unpacks every such character as its byte. Names
// are read and written here as it does, so that what it packed comes out
// under the bytes it was packed from, and what we pack it unpacks alike.

#include <string>
#include <string_view>

namespace quendral {

// The bytes of a name held as UTF-16 (a lone surrogate is U+FFFD).
std::string sevenz_name_bytes(std::u16string_view stored);

// Appends `name` (bytes, UTF-8 or not) to `out` in UTF-16LE with its
// closing zero.
void put_sevenz_name(std::string& out, std::string_view name);

}  // namespace quendral
