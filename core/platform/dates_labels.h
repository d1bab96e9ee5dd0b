#pragma once
// Dates shared across the program (the "new until" test of translations and
// the date-and-time of reports) and the labels of two fixed groupings: the
// areas of the Settings screen and the groups of key actions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/message.h"

namespace quendral {

// The areas of the Settings screen, in screen order.
enum class SettingsArea : std::uint8_t { Overview, Search, Previews, Looks, Behaviour, Keys, Privacy };

// The groups under which the key actions are listed, in listing order.
enum class ActionGroup : std::uint8_t { Moving, Panels, Marking, Files, Archives, Search, Git, Viewing, App };

// Whether today's UTC date, written "%Y-%m-%d", sorts strictly before
// `date` byte by byte. No date: false. The text is compared, not parsed.
bool today_is_before(std::optional<std::string_view> date);

// The same test with "today" taken from `now` (seconds since 1970, UTC).
bool day_is_before(std::int64_t now, std::optional<std::string_view> date);

// The local date and time to the minute, "%Y-%m-%d %H:%M", seconds dropped;
// times past 9999-12-31 23:59:59 UTC are shown as that instant.
std::string format_date_time_minutes(std::uint64_t unix_seconds);

// "overview", "search", ... : the area's name in its catalog key.
std::string_view settings_area_name(SettingsArea area);
Message settings_area_label(SettingsArea area);

// "Moving", "Panels", ... : the group's name; its lower-case form makes the
// catalog key.
std::string_view action_group_name(ActionGroup group);
Message action_group_label(ActionGroup group);

}  // namespace quendral
