/*
 * Tells from its name alone whether a file is a later volume of a 7z set, and derives the name of
 * the set's first volume.
 */
#include "core/fs/split_volume.h"

#include <limits>

namespace quendral {

std::optional<SplitVolume> split_volume_base(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view digits = name.substr(dot + 1);
  const std::string_view before = name.substr(0, dot);
  if (digits.size() < 3 || before.size() < 3) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so n fits 32 bits before the next multiplication and the 64-bit sum
    // can't wrap, however long the extension is.
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  const std::string_view ending = before.substr(before.size() - 3);
  const bool seven_z = ending[0] == '.' && ending[1] == '7' && (ending[2] == 'z' || ending[2] == 'Z');
  if (!seven_z || n < 2) return std::nullopt;
  return SplitVolume{static_cast<std::uint32_t>(n), std::string(before) + ".001"};
}

}  // namespace quendral
