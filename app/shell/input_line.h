#pragma once
// What the App shows and takes on its bottom rows: the command line, the
// status and hint lines, the quick search, a prompt's warning, the pending
// hand-over of the terminal, and the last click for telling a double click.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/shell/shell_request.h"

namespace quendral {

// The last left press on a panel entry.
struct LastClick {
  std::chrono::steady_clock::time_point at;
  std::uint16_t column = 0;
  std::uint16_t row = 0;
};

// A command the program filled in on the command line for a file it names
// (prefill_command_line), and the folder on the disk it runs in, wherever
// the panel stands. It holds for that very text only, while the panel stays
// where it was when the line was filled: once the user edits or clears the
// line, or the panel moves, the line is the user's own, run as typed.
struct FilledCommand {
  std::string text;
  std::filesystem::path folder;        // where it runs
  std::filesystem::path panel_folder;  // the active panel's when it was filled
};

struct InputLine {
  std::string command_line;
  std::optional<FilledCommand> filled_command;
  std::optional<std::string> status_line;
  std::optional<std::string> hint_line;
  bool hint_dirty = true;                     // the hint line is to be worked out again
  std::optional<std::string> quick_search;    // type-to-find
  std::optional<std::string> prompt_warning;  // shown with an open prompt
  TerminalRequest terminal_request;
  std::optional<LastClick> last_click;
};

}  // namespace quendral
