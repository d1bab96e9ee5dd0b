#pragma once
// The content hash a replace records of a file: BLAKE3, 64 lower-case
// hexadecimal digits. The plan, the apply and the undo compare by it.

#include <string>
#include <string_view>

namespace quendral {

std::string replace_content_hash(std::string_view bytes);

}  // namespace quendral
