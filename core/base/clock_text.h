#pragma once
// A length of time as a clock shows it: minutes and two-digit seconds below
// an hour (3:07), hours, two-digit minutes and seconds from an hour on
// (1:02:05). Plain ASCII digits.

#include <cstdint>
#include <string>

namespace quendral {

std::string clock_text(std::uint64_t seconds);

}  // namespace quendral
