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

}  // namespace quendral
