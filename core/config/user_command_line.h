#pragma once
// The command line of a user-menu entry: its escapes filled in with the
// item under the cursor, the marked items and the folder, each quoted for
// the shell.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// "%f" the item's name (its whole path when it has none; "./" before a name
// that begins with "-"; nothing without an item), "%s" the marked paths
// joined by spaces (the same as "%f" without marks), "%d" the folder, "%%"
// one "%"; any other "%" stays as it is.
std::string expand_user_command(std::string_view command, const std::optional<std::filesystem::path>& item,
                                const std::vector<std::filesystem::path>& marked, const std::filesystem::path& folder);

}  // namespace quendral
