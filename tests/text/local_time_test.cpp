/*
 * Checks the text made from seconds since 1970-01-01 00:00 UTC, from ordinary dates to ones past
 * the calendar. A ZoneGuard sets the zone for its scope, so it has to stand before the calls.
 * Zones are POSIX rule strings, which carry their own offsets and daylight saving dates.
 */
#include "core/text/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/i18n/language_guard.h"
#include "tests/text/zone_guard.h"

namespace quendral {
namespace {

struct TimeCase {
  const char* zone;
  std::int64_t seconds;
  const char* text;
};

TEST(FormatLocalTime, LocalDateAndTimeToTheMinute) {
  // Year 0 exists, so the second before it falls in year -1; past 9999 the year gets a plus sign.
  const TimeCase cases[] = {
      {"UTC0", 0, "1970-01-01 00:00"},
      {"UTC0", 59, "1970-01-01 00:00"},            // seconds dropped, not rounded
      {"UTC0", -1, "1969-12-31 23:59"},            // days round towards minus infinity
      {"UTC-1", 0, "1970-01-01 01:00"},            // POSIX writes UTC+01:00 as UTC-1
      {"UTC+5", 0, "1969-12-31 19:00"},
      {"UTC-5:30", 0, "1970-01-01 05:30"},
      {"UTC0", 951'782'400, "2000-02-29 00:00"},   // leap day of a century leap year
      {"UTC0", 253'402'300'799, "9999-12-31 23:59"},
      {"UTC0", 253'402'300'800, "+10000-01-01 00:00"},
      {"UTC0", -62'135'596'800, "0001-01-01 00:00"},
      {"UTC0", -62'167'219'200, "0000-01-01 00:00"},
      {"UTC0", -62'167'219'201, "-0001-12-31 23:59"},
  };
  for (const TimeCase& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(format_local_time(c.seconds), c.text) << c.zone << " " << c.seconds;
  }
}

TEST(FormatLocalTime, FollowsDaylightSavingOfTheInstant) {
  // Central Europe: +01:00 in winter, +02:00 in summer.
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Both instants are midnight UTC, so the hour shown is the offset itself: 1 in January, 2 in
  // July.
  EXPECT_EQ(format_local_time(1'704'067'200), "2024-01-01 01:00");  // 2024-01-01 00:00 UTC
  EXPECT_EQ(format_local_time(1'719'792'000), "2024-07-01 02:00");  // 2024-07-01 00:00 UTC
}

TEST(FormatLocalTime, BeyondTheCalendarIsEmpty) {
  ZoneGuard zone("UTC0");
  EXPECT_EQ(format_local_time(std::numeric_limits<std::int64_t>::max()), "");
  EXPECT_EQ(format_local_time(std::numeric_limits<std::int64_t>::min()), "");
  EXPECT_EQ(format_local_time(100'000'000'000'000'000), "");   // some three billion years
  EXPECT_EQ(format_local_time(-100'000'000'000'000'000), "");
  // Still inside: two hundred thousand years either way.
  EXPECT_EQ(format_local_time(6'249'223'180'800), "+200000-01-01 00:00");
  // Year -200000 lies 500 whole cycles of 400 years before year 0 and so is a leap year: 1 March
  // comes 60 days after its New Year.
  EXPECT_EQ(format_local_time(-6'373'552'435'200), "-200000-03-01 00:00");
}

TEST(FormatLocalTime, PersianDigitsKeepTheSeparators) {
  ZoneGuard zone("UTC0");
  LanguageGuard fa("fa");
  // In UTF-8, DB B0 to DB B9 are the Persian digits 0 to 9, so B1 B9 B7 B0 reads 1970.
  EXPECT_EQ(format_local_time(0),
            "\xDB\xB1\xDB\xB9\xDB\xB7\xDB\xB0-\xDB\xB0\xDB\xB1-\xDB\xB0\xDB\xB1 \xDB\xB0\xDB\xB0:\xDB\xB0\xDB\xB0");
}

}  // namespace
}  // namespace quendral
