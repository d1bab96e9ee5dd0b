#pragma once
// Fresh work folders in the user's cache for conversions and other work
// whose output is kept only for a while: "<cache>/quendral/<area>/<pid>-<n>".
// Making one first clears the area of work folders older than a day.

#include <chrono>
#include <filesystem>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// A new, empty work folder in `area`, open to its owner only (0700). Fails with "err.no_cache_folder" when
// the user has no cache folder, or with the system's error when the folder
// cannot be made; the clean-up never fails it.
Result<std::filesystem::path> new_cache_work_dir(std::string_view area);

// The clean-up: removes every entry of `area_dir` last changed more than a
// day before `now` (links themselves, never what they point to). Entries
// whose time cannot be read, or lies in the future, stay.
void clear_old_work_dirs(const std::filesystem::path& area_dir, std::chrono::system_clock::time_point now);

}  // namespace quendral
