#pragma once
// "Add your own command…" of the user menu: the built-in entries and an
// example, commented out, appended to config.toml for the user to take up.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/config/starter_blocks.h"
#include "core/config/user_command.h"

namespace quendral {

// The 0-based number of the first line that holds a user_menu entry,
// written or commented out: without its leading spaces, tabs and '#', it
// begins with "[[user_menu]]", "user_menu " or "user_menu=".
std::optional<std::size_t> user_menu_mentioned(std::string_view text);

// The block: the explaining header, then `entries` and the example
// "Zip the marked files" as [[user_menu]] tables, every line commented out.
std::string user_menu_block(const std::vector<UserCommand>& entries);

// Under config_edit_lock, at the file the path leads to (a link stays a
// link): when config.toml mentions user_menu already, nothing is written
// and that line is given; else the block is appended after a blank line
// and the line of its first "# [[user_menu]]" is given (1-based). Fails
// with "err.no_config_folder" without a configuration folder, or with
// "<path>: <description>" when the file cannot be read or written.
Result<StarterBlockPlace> add_user_menu_block(const std::vector<UserCommand>& entries);
Result<StarterBlockPlace> add_user_menu_block_at(const std::filesystem::path& config_path,
                                                 const std::vector<UserCommand>& entries);

}  // namespace quendral
