#pragma once
// How commands name the items they act on: the quoted name of a single
// item, else a counted "{n} items".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/action_menu.h"  // items_label

namespace quendral {

// The last component of `path` as text (invalid bytes replaced); trailing
// separators do not count.
std::string display_file_name(const std::filesystem::path& path);

// The name as a prompt or a report shows it: control characters as their
// pictures (U+2400 to U+241F, DEL as U+2421).
std::string control_pictures(std::string_view name);

}  // namespace quendral
