#pragma once
// One folder's choice for long files (read whole, sampled, or like the
// folders above) recorded in the two [search] lists, as setting changes the
// caller saves, and the search settings as they would be after them, so
// that the cost can be asked before anything is saved.

#include <string_view>

#include "core/config/named_settings.h"
#include "core/config/search_config.h"

namespace quendral {

enum class LongFilesChoice { Sample, Everything, LikeAbove };

// Exactly "long_files_everything" and "long_files_sample": each list without
// the folder (compared by components), the folder appended to the chosen one.
SettingChanges set_long_files_rule(const SearchConfig& search, std::string_view folder, LongFilesChoice choice);

// A copy of the settings with both lists taken from the changes (a value
// that is no list gives an empty one; elements that are no text are skipped).
SearchConfig long_files_rules(const SearchConfig& search, const SettingChanges& changes);

}  // namespace quendral
