#pragma once
// A count written with its digits grouped by threes from the right, a
// narrow no-break space (U+202F) between the groups: "12 345".

#include <cstdint>
#include <string>

namespace quendral {

std::string grouped_count(std::uint64_t n);

}  // namespace quendral
