#pragma once
// A later part of a 7z archive split into volumes (film.7z.002, film.7z.003
// …), told by its name alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

struct SplitVolume {
  std::uint32_t number = 0;  // 2 or more
  std::string first;         // the name of the part the archive opens from (film.7z.001)
};

// The part when `name` ends in ".7z" (any ASCII case) followed by "." and at
// least three ASCII digits whose value is 2 or more and fits 32 bits.
std::optional<SplitVolume> split_volume_base(std::string_view name);

}  // namespace quendral
