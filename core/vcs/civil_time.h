#pragma once
// Dates of the proleptic Gregorian calendar as seconds since 1970 in UTC,
// for the dates Subversion and CVS write: no range checks, so a day or hour
// out of its range adds its multiple.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendral::vcs {

// Nothing when the result does not fit in 64 bits.
std::optional<std::int64_t> civil_seconds(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                          std::int64_t minute, std::int64_t second);

// "2004-05-14T12:34:56.123456Z" or with an offset "+02:00": seconds since
// 1970; nothing when it does not read.
std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text);

}  // namespace quendral::vcs
