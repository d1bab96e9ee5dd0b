#pragma once
// The content hash a replace records of a file: BLAKE3, 64 lower-case
// hexadecimal digits. The plan, the apply and the undo compare by it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

std::string replace_content_hash(std::string_view bytes);
// The hashes of two contents at once, for about the price of one when they
// are small: a file's old bytes and its new ones.
std::pair<std::string, std::string> replace_content_hashes(std::string_view a, std::string_view b);
// The hashes of several contents at once, in their order: the small ones
// (two to sixteen chunks of 1 KiB) share the wide passes, so that four
// files of 4 KiB cost about what one does.
std::vector<std::string> replace_content_hashes(std::span<const std::string_view> contents);

// Contents above this size gain nothing from being hashed with others.
inline constexpr std::size_t kReplaceSharedHashMax = 16 * 1024;

}  // namespace quendral
