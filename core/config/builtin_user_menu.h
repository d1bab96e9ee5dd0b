#pragma once
// The user menu's built-in entries, offered while config.toml has no
// `user_menu` of its own: a terminal opened here, the SHA-256 of the file
// and "git status", each only when this machine has what it needs.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/user_command.h"

namespace quendral {

// What the entries depend on, read from this machine or given by a test.
struct MenuMachine {
  std::string platform;  // "linux", "freebsd", "android" (Termux), "windows" …
  std::optional<std::string> wayland_display;
  std::optional<std::string> display;
  std::optional<std::string> terminal;  // TERMINAL
  std::function<bool(std::string_view)> is_installed;
};

// The machine this process runs on.
MenuMachine this_menu_machine();

// The entries for `machine`, labels as catalog keys ("usermenu.terminal",
// "usermenu.sha256", "usermenu.git_status").
std::vector<UserCommand> make_builtin_menu(const MenuMachine& machine);

// make_builtin_menu of this machine, worked out once per process; labels
// are catalog keys for the caller to render.
std::vector<UserCommand> builtin_menu_entries();

}  // namespace quendral
