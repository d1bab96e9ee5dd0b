#pragma once
// The size of each part that the user types for a split: "250M", "1,5g",
// "4096KiB", "3" (bytes). K, M, G and T count in powers of 1024; a trailing
// "B" or "iB" is allowed; a comma may stand for the decimal point.

#include <cstdint>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// The size in bytes, cut toward zero. It must come from a finite decimal
// number and be at least 1, else the answer is "split.size_bad" ("Type a
// size such as 250M or 1.5G"). A size beyond the largest 64-bit number
// becomes that number.
Result<std::uint64_t> parse_part_size(std::string_view text);

}  // namespace quendral
