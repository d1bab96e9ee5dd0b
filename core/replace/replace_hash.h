#pragma once
// The content hash a replace records of a file: BLAKE3, 64 lower-case
// hexadecimal digits. The plan, the apply and the undo compare by it.

#include <string>
#include <string_view>
#include <utility>

namespace quendral {

std::string replace_content_hash(std::string_view bytes);
// The hashes of two contents at once, for about the price of one when they
// are small: a file's old bytes and its new ones.
std::pair<std::string, std::string> replace_content_hashes(std::string_view a, std::string_view b);

}  // namespace quendral
