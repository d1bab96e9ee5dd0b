#pragma once
// Bytes in standard Base64 (RFC 4648: "+" and "/", "=" fill characters), as
// terminal escapes carry them.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

std::string standard_base64(std::string_view bytes);

// Strict standard Base64 (padded, no white space inside); none when broken.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace quendral
