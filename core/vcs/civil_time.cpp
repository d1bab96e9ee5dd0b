/*
 * Turns calendar fields into seconds since 1970 by counting days in 400-year eras. The parser
 * checks the text's shape and ranges first, then hands the fields to civil_seconds and takes off
 * the zone offset.
 */
#include "core/vcs/civil_time.h"

#include <cstdint>

namespace quendral::vcs {
namespace {

// `count` decimal digits at `at`, or nothing.
std::optional<std::int64_t> digits_at(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

namespace {

using Wide = __int128;

// Wide enough for any 64-bit year, month and day.
Wide wide_days_from_civil(Wide year, Wide month, Wide day) {
  // Months out of range move the year first.
  year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
  // Month 0 becomes December of the year before, month 13 January of the next.
  month = ((month - 1) % 12 + 12) % 12 + 1;
  // The year is counted from March, which puts the leap day at its end; January and February
  // belong to the year before.
  year -= month <= 2;
  // Rounds down for negative years too, so `yoe` stays within 0 to 399.
  const Wide era = (year >= 0 ? year : year - 399) / 400;
  const Wide yoe = year - era * 400;
  const Wide doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const Wide doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 counts as year 1969: era 4, yoe 369, doy 306, doe 135080; 584388 + 135080 - 719468
  // is day 0. `day` is added outside the era, so any value carries over.
  return era * 146097 + doe - 719468 + (day - 1);
}

}  // namespace

std::optional<std::int64_t> civil_seconds(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                          std::int64_t minute, std::int64_t second) {
  // The sum is made in 128 bits, so the range check below sees the true value.
  const Wide seconds = wide_days_from_civil(year, month, day) * 86400 + Wide(hour) * 3600 + Wide(minute) * 60 + second;
  if (seconds > INT64_MAX || seconds < INT64_MIN) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text) {
  const auto year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
  const auto hour = digits_at(text, 11, 2), minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
  // Having the seconds means at least 19 characters, so the separators can be indexed.
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
      text[13] != ':' || text[16] != ':')
    return std::nullopt;
  // Second 60, a leap second, counts as the next minute's start. The day is not checked against
  // its month: February 31 of 2023 reads as March 3.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // The fraction needs a digit but is dropped from the result.
    if (at == start) return std::nullopt;
  }
  if (at >= text.size()) return std::nullopt;
  std::int64_t offset = 0;
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    const auto oh = digits_at(text, at + 1, 2), om = digits_at(text, at + 4, 2);
    if (!oh || !om || text[at + 3] != ':') return std::nullopt;
    offset = (*oh * 3600 + *om * 60) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const std::optional<std::int64_t> seconds = civil_seconds(*year, *month, *day, *hour, *minute, *second);
  if (!seconds) return std::nullopt;
  // Local time is ahead of UTC for "+": 12:34:56+02:00 loses 7200 seconds and gives 10:34:56 UTC.
  return *seconds - offset;
}

}  // namespace quendral::vcs
