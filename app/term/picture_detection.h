#pragma once
// Asking the terminal, once, whether it shows pictures. The query goes out
// and its answers come back through the UI's own input reader, so it is
// asked only while the UI runs (the run loop hands its terminal over here
// when it starts); keys typed while the answers come are kept for the run
// loop.

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "app/term/picture_support.h"
#include "core/pictures/glyph_level.h"

namespace quendral {

namespace term {
class EventReader;
}

// The terminal the UI runs on, as the detection reaches it.
struct UiTerminal {
  term::EventReader* input = nullptr;
  // Writes the query and flushes; false when that failed.
  std::function<bool(std::string_view)> write;
  // Columns, rows, pixel width and pixel height of the window (0 when not
  // known).
  std::function<std::array<unsigned, 4>()> window;
  // TERM and the rest of the environment, tmux's passthrough asked when
  // inside it.
  std::function<PictureTerminal()> environment;
  std::chrono::milliseconds answer_wait{1000};
};

// The UI's terminal on standard output, read through `input`.
UiTerminal standard_ui_terminal(term::EventReader& input);

// The run loop starts (`terminal`) or has ended (none). A terminal handed
// over is asked at most once; the answer stays while the process lives.
void set_ui_terminal(std::optional<UiTerminal> terminal);
bool terminal_ui_active();

// Writes `text` to the UI's terminal and flushes; false when no UI runs or
// the write failed. The board pictures go out this way.
bool write_to_ui_terminal(std::string_view text);

// Whether and how the terminal shows pictures: asked on the first call
// while the UI runs, at most one second, and the same answer from then on.
// Before the UI runs there is no support and nothing is asked.
std::optional<PictureSupport> detect_picture_support();

// Finds, for a `pieces` setting that may want pictures, what the query
// depends on besides the answers: TERM and the rest of the environment,
// and inside tmux whether it passes the query on, which runs tmux and waits
// for it. For a thread other than the run loop's (the job that opens a
// board), so that the query asked on the loop later does not wait for that;
// without it, the asking finds it then. Once per terminal handed over.
void prepare_picture_detection(std::string_view setting);

// The drawing level of the board pieces for the `pieces` setting: pictures
// when the setting allows them ("auto", "pictures") and the terminal shows
// them, else the glyph level of the setting and the terminal's name.
GlyphLevel terminal_picture_support(std::string_view setting);

// The environment as the detection needs it: the variables, and tmux asked
// for its allow-passthrough when TMUX is set.
PictureTerminal picture_terminal_from_environment();

}  // namespace quendral
