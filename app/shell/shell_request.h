#pragma once
// A command to run outside the screen. Commands put it into the App's
// `terminal_request`; the run loop hands the terminal over after the next
// frame and takes the screen back afterwards.

#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quendral {

struct ShellRequest {
  std::string command;
  std::filesystem::path folder;  // where it runs
  bool user_shell = true;        // through $SHELL; false: through sh
  bool wait_for_enter = true;    // "-- press Enter --" afterwards
  // The positional parameters ($1 …) and variables the command reads the
  // names it works on from (a user-menu entry's escapes).
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
};

// Show the terminal's own screen until a key is pressed.
struct ShowShellScreen {};

// Nothing pending, the shell screen, or a command.
using TerminalRequest = std::variant<std::monostate, ShowShellScreen, ShellRequest>;

inline bool has_terminal_request(const TerminalRequest& r) { return !std::holds_alternative<std::monostate>(r); }

}  // namespace quendral
