#pragma once
// Reading a date the user typed: a local date and time, the word for now,
// or the name of a file whose modification time is taken.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/base/result.h"
#include "core/fs/entry_identity.h"

namespace quendral {

// Empty text: no date. "now" (any case, or `now_word`, the word for it in
// the UI language, "attrs.now"): the current time. "YYYY-MM-DD[ HH:MM[:SS]]" ("T" may stand for the
// space) in the local time zone, years 1601 to 9999; a time that the clocks
// pass twice is the earlier instant, one they skip is no date. Otherwise
// the name of a file, relative to `folder`, links followed. Anything else
// is the error "attrs.bad_date".
Result<std::optional<EntryTime>> parse_date(std::string_view text, const std::filesystem::path& folder,
                                            std::string_view now_word = {});

// The instant that the local wall-clock time names: the earlier one when it
// occurs twice, nullopt when the clocks skip it or the fields are no date.
std::optional<std::int64_t> local_time_to_instant(int year, int month, int day, int hour, int minute, int second);

}  // namespace quendral
