#pragma once
// What the App shows and takes on its bottom rows: the command line, the
// status and hint lines, the quick search, a prompt's warning, the pending
// hand-over of the terminal, and the last click for telling a double click.

#include <chrono>
#include <cstdint>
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

struct InputLine {
  std::string command_line;
  std::optional<std::string> status_line;
  std::optional<std::string> hint_line;
  bool hint_dirty = true;                     // the hint line is to be worked out again
  std::optional<std::string> quick_search;    // type-to-find
  std::optional<std::string> prompt_warning;  // shown with an open prompt
  TerminalRequest terminal_request;
  std::optional<LastClick> last_click;
};

}  // namespace quendral
