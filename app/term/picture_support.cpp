/*
 * Builds the query that asks a terminal about pictures, reads the replies and decides which
 * protocol and cell size to use. picture_query picks the parts worth asking and wraps them for
 * tmux, parse_terminal_answers turns the bytes received into flags and a size, and
 * support_from_answers weighs these against tmux and the window. No state is kept between the
 * calls, so the parser can be run again as more bytes arrive.
 */
#include "app/term/picture_support.h"

#include <charconv>

#include "core/base/utf8.h"

namespace quendral {
namespace {

// The id 31 comes back in the reply, and parse_terminal_answers searches for it; the two must
// change together.
constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kCellSizeQuery = "\x1b[16t";
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// A number from 1 to 65535 written in decimal digits only.
std::optional<std::uint16_t> cell_number(std::string_view text) {
  unsigned v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is not a digit, so the end test refuses "16x". A
  // value too large for unsigned arrives as an error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '+' || v < 1 ||
      v > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

}  // namespace

TerminalAnswers parse_terminal_answers(std::string_view bytes) {
  const std::string text = to_valid_utf8(bytes);
  const std::string_view t = text;
  TerminalAnswers a;
  a.kitty = t.find("_Gi=31;OK") != std::string_view::npos;

  // The reply gives height before width: "\x1b[6;20;10t" leaves the fields "20;10" and is stored
  // as width 10, height 20. Until the closing t has arrived, the size stays unset.
  if (const std::size_t start = t.find("\x1b[6;"); start != std::string_view::npos) {
    const std::size_t from = start + 4;
    if (const std::size_t end = t.find('t', from); end != std::string_view::npos) {
      const std::string_view fields = t.substr(from, end - from);
      const std::size_t semicolon = fields.find(';');
      if (semicolon != std::string_view::npos) {
        const std::string_view second = fields.substr(semicolon + 1);
        const std::optional<std::uint16_t> height = cell_number(fields.substr(0, semicolon));
        const std::optional<std::uint16_t> width = cell_number(second.substr(0, second.find(';')));
        if (height && width) a.cell_size = std::pair{*width, *height};
      }
    }
  }

  if (const std::size_t start = t.find("\x1b[?"); start != std::string_view::npos) {
    const std::size_t from = start + 3;
    if (const std::size_t end = t.find('c', from); end != std::string_view::npos) {
      const std::string_view fields = t.substr(from, end - from);
      // Other characters before the c mean this is no attribute list, so the answers do not count
      // as complete.
      if (fields.find_first_not_of("0123456789;") == std::string_view::npos) {
        a.complete = true;
        std::size_t at = 0;
        while (at <= fields.size()) {
          std::size_t next = fields.find(';', at);
          if (next == std::string_view::npos) next = fields.size();
          // Whole fields are compared, so "62;4;22" offers sixel while "64;22" does not.
          if (fields.substr(at, next - at) == "4") a.sixel = true;
          at = next + 1;
        }
      }
    }
  }
  return a;
}

std::string wrap_for_tmux(bool through_tmux, std::string_view text) {
  if (!through_tmux) return std::string(text);
  std::string out = "\x1bPtmux;";
  for (const char c : text) {
    // The kitty query itself contains ESC and a backslash, which would end the passthrough early
    // if its ESC were not doubled.
    if (c == '\x1b') out += '\x1b';
    out += c;
  }
  out += "\x1b\\";
  return out;
}

std::optional<std::string> picture_query(const PictureTerminal& terminal) {
  if (terminal.term.empty() || terminal.term == "dumb" || terminal.term == "linux") return std::nullopt;
  const bool no_kitty = terminal.term_program == "vscode" || terminal.term_program == "WezTerm" || terminal.wezterm ||
                        terminal.konsole;
  // Inside tmux only a kitty answer can lead to support, so without kitty or passthrough a query
  // would be pointless.
  if (terminal.inside_tmux && (no_kitty || !terminal.tmux_passthrough)) return std::nullopt;
  std::string query;
  if (!no_kitty) query += kKittyQuery;
  query += kCellSizeQuery;
  query += kDeviceAttributesQuery;
  return wrap_for_tmux(terminal.inside_tmux, query);
}

std::optional<PictureSupport> support_from_answers(const TerminalAnswers& answers, bool inside_tmux,
                                                   std::pair<unsigned, unsigned> window_cells,
                                                   std::pair<unsigned, unsigned> window_pixels) {
  std::optional<std::pair<std::uint16_t, std::uint16_t>> cell = answers.cell_size;
  const auto [columns, rows] = window_cells;
  const auto [pixel_width, pixel_height] = window_pixels;
  // Requiring at least one pixel per cell keeps the division from giving 0. A window of 80 by 24
  // cells and 800 by 480 pixels gives cells of 10 by 20; remainders are dropped.
  if (!cell && columns > 0 && rows > 0 && pixel_width >= columns && pixel_height >= rows) {
    const unsigned w = pixel_width / columns, h = pixel_height / rows;
    if (w <= 65535 && h <= 65535) cell = std::pair{static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
  }
  if (!cell) return std::nullopt;
  PictureSupport support{.cell_width = cell->first, .cell_height = cell->second};
  if (answers.kitty) {
    support.protocol = PictureProtocol::Kitty;
    support.through_tmux = inside_tmux;
    return support;
  }
  // The protocol is still the default, Sixel, here.
  if (answers.sixel && !inside_tmux) return support;
  return std::nullopt;
}

}  // namespace quendral
