/*
 * Reads a date-time text from left to right at fixed positions. parse_datetime knows a lone time
 * by the colon at index 2; otherwise it takes a ten-character date and, if more follows, a
 * separator, a time and an offset. read_time serves both forms and returns where it stopped, so
 * the caller decides what may come next. Text left over at the end makes the whole read fail.
 */
#include "core/toml/datetime.h"

namespace quendral::toml {

namespace {

// Writes `out` only after all `n` characters proved to be digits, so a failed read leaves the
// field as it was.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// Reads "HH:MM:SS[.frac]" at `at`; returns the position after it or 0.
std::size_t read_time(std::string_view s, std::size_t at, DateTime& dt) {
  if (!digits(s, at, 2, dt.hour) || at + 2 >= s.size() || s[at + 2] != ':' ||
      !digits(s, at + 3, 2, dt.minute) || at + 5 >= s.size() || s[at + 5] != ':' ||
      !digits(s, at + 6, 2, dt.second))
    return 0;
  // Eight characters are behind us here, so a successful end is at least 8 and 0 is free to mean
  // failure.
  std::size_t p = at + 8;
  if (p < s.size() && s[p] == '.') {
    ++p;
    std::size_t start = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    if (p == start) return 0;
    dt.fraction = std::string(s.substr(start, p - start));
    std::uint32_t ns = 0;
    // Always nine rounds, padding with zeros: "5" gives 500000000, and a tenth digit is dropped,
    // which also keeps the sum within 32 bits.
    for (std::size_t i = 0; i < 9; ++i)
      ns = ns * 10 + (i < dt.fraction.size() ? std::uint32_t(dt.fraction[i] - '0') : 0);
    dt.nanosecond = ns;
  }
  // Second 60 is let through for leap seconds.
  if (dt.hour > 23 || dt.minute > 59 || dt.second > 60) return 0;
  dt.has_time = true;
  return p;
}

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_leap_year(year)) return 29;
  return days[month - 1];
}

std::optional<DateTime> parse_datetime(std::string_view s) {
  DateTime dt;
  // A local time alone: "HH:MM:SS".
  if (s.size() >= 3 && s[2] == ':') {
    std::size_t end = read_time(s, 0, dt);
    if (end == 0 || end != s.size()) return std::nullopt;
    return dt;
  }
  if (!digits(s, 0, 4, dt.year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, dt.month) ||
      s[7] != '-' || !digits(s, 8, 2, dt.day))
    return std::nullopt;
  if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > days_in_month(dt.year, dt.month))
    return std::nullopt;
  dt.has_date = true;
  if (s.size() == 10) return dt;
  char sep = s[10];
  if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
  std::size_t p = read_time(s, 11, dt);
  if (p == 0) return std::nullopt;
  if (p == s.size()) return dt;
  if (s[p] == 'Z' || s[p] == 'z') {
    dt.has_offset = true;
    dt.offset_z = true;
    return p + 1 == s.size() ? std::optional<DateTime>(dt) : std::nullopt;
  }
  if (s[p] != '+' && s[p] != '-') return std::nullopt;
  int oh = 0, om = 0;
  // The length test comes first, as it makes the fixed indexes after it valid. "-05:30" gives -(5
  // * 60 + 30) = -330.
  if (p + 6 != s.size() || !digits(s, p + 1, 2, oh) || s[p + 3] != ':' || !digits(s, p + 4, 2, om))
    return std::nullopt;
  if (oh > 23 || om > 59) return std::nullopt;
  dt.has_offset = true;
  dt.offset_minutes = (s[p] == '-' ? -1 : 1) * (oh * 60 + om);
  return dt;
}

// Leaves out `fraction` and `offset_z`, so ".5" equals ".50" and "Z" equals "+00:00".
bool DateTime::same_value(const DateTime& o) const {
  return has_date == o.has_date && has_time == o.has_time && has_offset == o.has_offset &&
         year == o.year && month == o.month && day == o.day && hour == o.hour &&
         minute == o.minute && second == o.second && nanosecond == o.nanosecond &&
         offset_minutes == o.offset_minutes;
}

}  // namespace quendral::toml
