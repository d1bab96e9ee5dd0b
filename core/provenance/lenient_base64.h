#pragma once
// Base64 as attestations write it: the standard alphabet, else the URL-safe
// one; padding optional; white space around the text ignored; a last
// symbol whose unused bits are not zero refused.

#include <optional>
#include <string>
#include <string_view>

namespace quendral::provenance {

std::optional<std::string> decode_lenient_base64(std::string_view text);

}  // namespace quendral::provenance
