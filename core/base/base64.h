#pragma once
// Bytes in standard Base64 (RFC 4648: "+" and "/", "=" fill characters), as
// terminal escapes carry them.

#include <string>
#include <string_view>

namespace quendral {

std::string standard_base64(std::string_view bytes);

}  // namespace quendral
