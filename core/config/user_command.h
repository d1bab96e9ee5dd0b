#pragma once
// One entry of the user menu: a shell command with a key of its own.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// Where an entry is offered: only on a file, or only in a git repository.
enum class UserCommandWhen { file, git };

// "file" or "git", as written in config.toml.
std::string_view user_command_when_name(UserCommandWhen when);
// Exact, case-sensitive match of "file" or "git"; anything else gives none.
std::optional<UserCommandWhen> user_command_when_from_name(std::string_view name);

struct UserCommand {
  std::string key;    // picks the entry in the menu
  std::string label;  // the entry's text
  // "%f" the file under the cursor, "%d" the folder, "%s" the marked files,
  // each handed to the shell beside the command, never inside its text
  // (user_command_line.h).
  std::string command;
  bool wait = false;  // show the command's output
  std::optional<UserCommandWhen> when;  // none: offered everywhere

  bool operator==(const UserCommand&) const = default;
};

}  // namespace quendral
