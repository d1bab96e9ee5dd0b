#pragma once
// Whether and how the terminal shows pictures: kitty graphics or sixel,
// directly or through tmux's passthrough, and the size of one cell in
// pixels. The terminal is asked with one query; these are the query, the
// reading of its answers and the wrapping that tmux needs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quendral {

enum class PictureProtocol { Kitty, Sixel };

struct PictureSupport {
  std::uint16_t cell_width = 0;
  std::uint16_t cell_height = 0;
  PictureProtocol protocol = PictureProtocol::Sixel;
  bool through_tmux = false;  // only ever with kitty graphics
};

// What the answers to the query held so far.
struct TerminalAnswers {
  std::optional<std::pair<std::uint16_t, std::uint16_t>> cell_size;  // width, height
  bool kitty = false;     // the kitty graphics query was answered OK
  bool sixel = false;     // the device attributes list attribute 4
  bool complete = false;  // the device attributes arrived: nothing more comes
};

// Reads every answer in `bytes` (all that arrived so far, joined).
TerminalAnswers parse_terminal_answers(std::string_view bytes);

// `text` as it must be written: unchanged outside tmux, inside tmux wrapped
// for its passthrough with every ESC doubled.
std::string wrap_for_tmux(bool through_tmux, std::string_view text);

// The environment that decides whether the terminal is asked at all.
struct PictureTerminal {
  std::string term;              // TERM
  bool inside_tmux = false;      // TMUX set and not empty
  bool tmux_passthrough = false; // tmux's allow-passthrough is "on" or "all"
  std::string term_program;      // TERM_PROGRAM
  bool wezterm = false;          // WEZTERM_EXECUTABLE set and not empty
  bool konsole = false;          // KONSOLE_VERSION set and not empty
};

// The query to write to the terminal, already wrapped for tmux, or none when
// this terminal is not asked: no TERM, "dumb" or "linux", or tmux without
// passthrough. Terminals known not to draw kitty pictures are asked only for
// the cell size and the device attributes, and inside tmux not at all.
std::optional<std::string> picture_query(const PictureTerminal& terminal);

// The support the answers give: kitty graphics when it answered OK (through
// tmux when inside it), else sixel outside tmux when offered; a cell size
// is needed, answered or worked out from the window's pixels
// (`window_cells`: columns, rows; `window_pixels`: width, height; 0 when
// unknown).
std::optional<PictureSupport> support_from_answers(const TerminalAnswers& answers, bool inside_tmux,
                                                   std::pair<unsigned, unsigned> window_cells,
                                                   std::pair<unsigned, unsigned> window_pixels);

}  // namespace quendral
