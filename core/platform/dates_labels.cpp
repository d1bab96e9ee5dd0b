/*
 * Turns instants into date text and enum values into names and catalog keys. today_is_before reads
 * the system clock and passes whole seconds to day_is_before, which compares the formatted UTC day
 * with the given date as text. The label functions build their message keys from the same constant
 * tables that supply the plain names.
 */
#include "core/platform/dates_labels.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/text/local_time.h"

namespace quendral {
namespace {

// 9999-12-31 23:59:59 UTC, the last instant a report writes.
constexpr std::uint64_t kLastInstant = 253'402'300'799;

// An instant whose year does not fit std::tm gives an empty string, which sorts before any
// non-empty date.
std::string utc_date_text(std::int64_t now) {
  const auto t = static_cast<std::time_t>(now);
  std::tm utc{};
  if (gmtime_r(&t, &utc) == nullptr) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return text;
}

// Both tables are indexed by the enum's numeric value, so their order must follow the enum
// declarations in the header.
constexpr std::array<std::string_view, 7> kAreaNames = {"overview", "search", "previews", "looks",
                                                        "behaviour", "keys", "privacy"};
constexpr std::array<std::string_view, 9> kGroupNames = {"Moving", "Panels", "Marking", "Files", "Archives",
                                                         "Search", "Git",    "Viewing", "App"};

}  // namespace

bool day_is_before(std::int64_t now, std::optional<std::string_view> date) {
  if (!date) return false;
  // Zero-padded fields make byte order equal date order: "2024-05-09" sorts before "2024-05-10",
  // while an equal date gives false.
  return std::string_view(utc_date_text(now)) < *date;
}

bool today_is_before(std::optional<std::string_view> date) {
  const auto now = std::chrono::system_clock::now();
  return day_is_before(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count(), date);
}

std::string format_date_time_minutes(std::uint64_t unix_seconds) {
  // Capping before the cast keeps large unsigned values from turning negative.
  const std::uint64_t t = unix_seconds < kLastInstant ? unix_seconds : kLastInstant;
  return format_local_time(static_cast<std::int64_t>(t));
}

std::string_view settings_area_name(SettingsArea area) { return kAreaNames[static_cast<std::size_t>(area)]; }

Message settings_area_label(SettingsArea area) {
  return Message("settings.area." + std::string(settings_area_name(area)));
}

std::string_view action_group_name(ActionGroup group) { return kGroupNames[static_cast<std::size_t>(group)]; }

Message action_group_label(ActionGroup group) {
  std::string key = "group.";
  // Only A to Z change, whatever the locale: "Moving" gives the key "group.moving".
  for (char c : action_group_name(group)) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return Message(std::move(key));
}

}  // namespace quendral
