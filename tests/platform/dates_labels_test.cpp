#include "core/platform/dates_labels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "core/i18n/render.h"
#include "tests/i18n/language_guard.h"
#include "tests/text/zone_guard.h"

namespace quendral {
namespace {

std::string utc_date(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(TodayIsBefore, ComparesTodaysUtcDateAsText) {
  const std::int64_t now = now_seconds();
  EXPECT_FALSE(today_is_before(std::nullopt));
  EXPECT_TRUE(today_is_before(utc_date(now + 10 * 366 * 86'400)));
  // The date may turn between the two clock readings; allow either side.
  const std::string today = utc_date(now);
  EXPECT_TRUE(!today_is_before(today) || utc_date(now_seconds()) != today);
  EXPECT_FALSE(today_is_before(utc_date(now - 86'400)));
}

TEST(TodayIsBefore, ByteOrderOfTheTextsDecides) {
  const std::int64_t nov14 = 1'794'614'400;  // 2026-11-14 00:00 UTC
  const struct {
    std::int64_t now;
    std::optional<std::string_view> date;
    bool before;
  } cases[] = {
      {nov14, "2026-11-15", true},
      {nov14 + 86'399, "2026-11-15", true},   // the last second of the 14th
      {nov14 + 86'400, "2026-11-15", false},  // new until means not on the day itself
      {nov14, "2026-11-14", false},
      {nov14, "2026-11-14 ", true},           // a longer text sorts after its prefix
      {nov14, "2026-11", false},
      {nov14, "", false},
      {nov14, "later", true},                 // not parsed: compared as it is
      {nov14, "2026-11-1\xC3\xA9", true},     // bytes compare unsigned
  };
  for (const auto& c : cases)
    EXPECT_EQ(day_is_before(c.now, c.date), c.before) << c.now << " " << c.date.value_or("<none>");
}

TEST(TodayIsBefore, FollowsTheUtcDateNotTheLocalOne) {
  // Fourteen hours east of UTC the local date is already the 15th from
  // 10:00 UTC on the 14th; the translation is new until the UTC date turns.
  ZoneGuard zone("UTC-14");
  EXPECT_TRUE(day_is_before(1'794'614'400 + 12 * 3600, "2026-11-15"));
  const std::int64_t now = now_seconds();
  EXPECT_TRUE(today_is_before(utc_date(now + 86'400)) || utc_date(now_seconds()) != utc_date(now));
}

TEST(FormatDateTimeMinutes, LocalTimeToTheMinuteClampedToYear9999) {
  {
    ZoneGuard zone("UTC0");
    EXPECT_EQ(format_date_time_minutes(0), "1970-01-01 00:00");
    EXPECT_EQ(format_date_time_minutes(59), "1970-01-01 00:00");
    EXPECT_EQ(format_date_time_minutes(253'402'300'799), "9999-12-31 23:59");
    EXPECT_EQ(format_date_time_minutes(253'402'300'800), "9999-12-31 23:59");
    EXPECT_EQ(format_date_time_minutes(std::numeric_limits<std::uint64_t>::max()), "9999-12-31 23:59");
    // Past the signed range too: no wrap into negative times.
    EXPECT_EQ(format_date_time_minutes(1ULL << 63), "9999-12-31 23:59");
  }
  {
    ZoneGuard zone("UTC+5");
    EXPECT_EQ(format_date_time_minutes(std::numeric_limits<std::uint64_t>::max()), "9999-12-31 18:59");
  }
  {
    ZoneGuard zone("UTC0");
    LanguageGuard fa("fa");
    EXPECT_EQ(format_date_time_minutes(0),
              "\xDB\xB1\xDB\xB9\xDB\xB7\xDB\xB0-\xDB\xB0\xDB\xB1-\xDB\xB0\xDB\xB1 \xDB\xB0\xDB\xB0:\xDB\xB0\xDB\xB0");
  }
}

TEST(GroupLabels, SettingsAreasAndActionGroupsInEnglish) {
  const std::pair<SettingsArea, const char*> areas[] = {
      {SettingsArea::Overview, "Overview"}, {SettingsArea::Search, "Finding files"},
      {SettingsArea::Previews, "Previews"}, {SettingsArea::Looks, "Looks"},
      {SettingsArea::Behaviour, "Behaviour"}, {SettingsArea::Keys, "Keys"},
      {SettingsArea::Privacy, "Privacy and updates"}};
  for (const auto& [area, text] : areas) EXPECT_EQ(render(settings_area_label(area)), text) << settings_area_name(area);

  const std::pair<ActionGroup, const char*> groups[] = {
      {ActionGroup::Moving, "Moving"},   {ActionGroup::Panels, "Panels and tabs"},
      {ActionGroup::Marking, "Marking"}, {ActionGroup::Files, "Files"},
      {ActionGroup::Archives, "Archives"}, {ActionGroup::Search, "Search"},
      {ActionGroup::Git, "Git"},         {ActionGroup::Viewing, "Viewing and editing"},
      {ActionGroup::App, "App"}};
  for (const auto& [group, text] : groups) EXPECT_EQ(render(action_group_label(group)), text) << action_group_name(group);
}

}  // namespace
}  // namespace quendral
