#pragma once
// The four date-time kinds of TOML: offset date-time, local date-time, local
// date and local time. The text is kept as written next to the parsed fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::toml {

struct DateTime {
  bool has_date = false;
  bool has_time = false;
  bool has_offset = false;

  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  std::string fraction;          // digits after the decimal point, as written
  std::uint32_t nanosecond = 0;  // the fraction, cut to nine digits
  bool offset_z = false;         // written as "Z" or "z"
  int offset_minutes = 0;        // east of UTC; 0 for "Z"

  // Same instant and same kind of value; the spelling (separator, case,
  // trailing zeros of the fraction) does not count.
  bool same_value(const DateTime& other) const;
};

// Reads one date-time text in any of the four forms; none when the text is
// not one or names an impossible date or time (February 30th, hour 24).
std::optional<DateTime> parse_datetime(std::string_view text);

// True for a Gregorian leap year.
bool is_leap_year(int year);
int days_in_month(int year, int month);

}  // namespace quendral::toml
