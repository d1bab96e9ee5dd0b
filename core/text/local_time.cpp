#include "core/text/local_time.h"

#include <ctime>
#include <optional>

#include "core/i18n/plural.h"

namespace quendral {
namespace {

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's method).
CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  return {y, m, d};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The calendar covers the years -262143 to 262142; beyond that the date
// type of the platform libraries stops, and so do we.
constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;
// 1 January of kMinYear and 31 December of kMaxYear in days since 1970.
constexpr std::int64_t kMinDay = -96'465'292;
constexpr std::int64_t kMaxDay = 95'026'236;

std::optional<std::string> minutes_text(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, 86'400);
  if (days < kMinDay || days > kMaxDay) return std::nullopt;
  const std::int64_t of_day = seconds - days * 86'400;
  const CivilDate date = civil_from_days(days);
  if (date.year < kMinYear || date.year > kMaxYear) return std::nullopt;

  // Written digit by digit: a panel shows a date on every row it draws.
  std::string text;
  text.reserve(24);
  if (date.year < 0) text += '-';
  else if (date.year > 9999) text += '+';
  const auto year = static_cast<std::uint64_t>(date.year < 0 ? -date.year : date.year);
  char digits[8];
  int n = 0;
  for (std::uint64_t rest = year; rest > 0 || n < 4; rest /= 10) digits[n++] = static_cast<char>('0' + rest % 10);
  while (n > 0) text += digits[--n];
  auto two = [&text](char before, unsigned value) {
    text += before;
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
  };
  two('-', date.month);
  two('-', date.day);
  two(' ', static_cast<unsigned>(of_day / 3600));
  two(':', static_cast<unsigned>(of_day % 3600 / 60));
  return text;
}

// The offset of local time from UTC at `seconds`, by the system's zone
// rules. When the platform cannot say (an instant its calendar cannot hold)
// the time is shown as UTC.
std::int64_t local_offset(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  if (static_cast<std::int64_t>(t) != seconds) return 0;
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

std::string format_local_time(std::int64_t seconds) {
  // The date must exist before the zone is asked about it.
  if (!minutes_text(seconds)) return {};
  const std::int64_t offset = local_offset(seconds);
  std::optional<std::string> text = minutes_text(seconds + offset);
  return text ? localize_digits(*text) : std::string();
}

}  // namespace quendral
