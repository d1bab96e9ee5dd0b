#pragma once
// A point in time as the local date and time to the minute.

#include <cstdint>
#include <string>

namespace quendral {

// "%Y-%m-%d %H:%M" in the system's local time zone for `seconds` since
// 1970-01-01 00:00 UTC, digits in the UI language. Years beyond 0..9999 are
// written with a sign ("+10000", "-0001"). An instant outside the calendar's
// range (about 262,000 years either side of year 0) gives the empty text.
std::string format_local_time(std::int64_t seconds);

}  // namespace quendral
