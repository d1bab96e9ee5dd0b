#pragma once
// How commands name the items they act on: the quoted name of a single
// item, else a counted "{n} items".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/action_menu.h"  // items_label

namespace quendral {

// The last component of `path` as its bytes are, for names made of it;
// trailing separators do not count.
std::string file_name_bytes(const std::filesystem::path& path);
// The same as text (invalid bytes replaced), for showing it.
std::string display_file_name(const std::filesystem::path& path);

}  // namespace quendral
