#pragma once
// The escapes Office Open XML writes for characters XML cannot hold:
// "_x" followed by four hexadecimal digits and "_" (_x000D_ is a carriage
// return).

#include <string>
#include <string_view>

namespace quendral {

// Each escape that names a Unicode scalar value replaced by its character;
// anything else kept as it stands.
std::string decode_xml_escapes(std::string_view text);

}  // namespace quendral
