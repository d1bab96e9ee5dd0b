/*
 * Turns the colour texts of a theme into terminal colours and styles, and draws a dialog's frame
 * with them. Colour texts go through parse_hex_color, which tries the hex form, then the names,
 * then the index, and leaves the colour unset when none fits. theme_style builds on that for a
 * whole role, while themed_block and dialog_styles put the terminal's reset colour where a gap
 * must not stay. Nothing is kept between calls.
 */
#include "app/ui/theme_style.h"

#include <array>
#include <string>
#include <utility>

#include "app/term/block.h"
#include "app/ui/text_fit.h"
#include "core/base/hex_digit.h"
#include "core/text/control_pictures.h"

namespace quendral {

namespace {

std::optional<term::Color> hex_rgb(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<uint8_t, 3> parts{};
  for (size_t i = 0; i < 3; ++i) {
    // Digit pair i sits at 1 + 2i and 2 + 2i: in "#1a2b3c", i = 1 reads "2" and "b", which gives 2
    // * 16 + 11 = 43.
    int hi = hex_digit_value(text[1 + 2 * i]), lo = hex_digit_value(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    parts[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return term::Color::rgb(parts[0], parts[1], parts[2]);
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a replacement is not itself searched again.
  // `from` must not be empty.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::optional<term::Color> named_colour(std::string_view text) {
  std::string name;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '_') continue;
    name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The order of these steps matters, since each works on the result of those before: "Bright
  // Black" goes through "lightblack" to "darkgray", and "light grey" must become "lightgray"
  // before the last step can turn it into "white". A plain "grey" stays "gray".
  replace_all(name, "bright", "light");
  replace_all(name, "grey", "gray");
  replace_all(name, "silver", "gray");
  replace_all(name, "lightblack", "darkgray");
  replace_all(name, "lightwhite", "white");
  replace_all(name, "lightgray", "white");
  if (name == "reset") return term::Color::reset();
  using N = term::NamedColor;
  static constexpr std::pair<std::string_view, N> kNames[] = {
      {"black", N::Black},         {"red", N::Red},
      {"green", N::Green},         {"yellow", N::Yellow},
      {"blue", N::Blue},           {"magenta", N::Magenta},
      {"cyan", N::Cyan},           {"gray", N::Gray},
      {"darkgray", N::DarkGray},   {"lightred", N::LightRed},
      {"lightgreen", N::LightGreen}, {"lightyellow", N::LightYellow},
      {"lightblue", N::LightBlue}, {"lightmagenta", N::LightMagenta},
      {"lightcyan", N::LightCyan}, {"white", N::White},
  };
  for (const auto& [n, colour] : kNames)
    if (name == n) return term::Color::named(colour);
  return std::nullopt;
}

std::optional<term::Color> colour_index(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps the value at 255 or less before the next multiplication, so
    // a long row of digits cannot overflow: "256" fails at 25 * 10 + 6. Leading zeros are
    // accepted.
    if (value > 255) return std::nullopt;
  }
  return term::Color::indexed(static_cast<uint8_t>(value));
}

}  // namespace

std::optional<term::Color> parse_hex_color(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (auto rgb = hex_rgb(text)) return rgb;
  if (auto named = named_colour(text)) return named;
  return colour_index(text);
}

term::Style theme_style(const Style& role) {
  term::Style style;
  style.fg = parse_hex_color(role.fg);
  style.bg = parse_hex_color(role.bg);
  if (role.bold) style.with(term::Modifier::Bold);
  return style;
}

term::Rect themed_block(term::Buffer& buffer, const Theme& theme, term::Rect area, std::string_view title) {
  buffer.reset_area(area);
  term::Style border;
  border.fg = parse_hex_color(theme.dialog_border.fg);
  border.bg = parse_hex_color(theme.dialog.bg).value_or(term::Color::reset());
  // The border is bold exactly when its own role says so, whatever the body is.
  if (theme.dialog_border.bold)
    border.with(term::Modifier::Bold);
  else
    border.without(term::Modifier::Bold);

  // A title is one line: a name's line feed or tab shows as its picture,
  // as the prompts show it, rather than being lost. One too wide for the
  // top border is cut in its middle with "…", so that its end (a name's
  // extension) still shows.
  const std::size_t room = area.width > 4 ? area.width - 4u : 0u;
  // The 4 columns kept back are the two corners and the two spaces around the title: a width of 20
  // leaves 16 for the text. Control characters become pictures before the cut, which would show
  // them as "?".
  std::string padded = " " + cut_middle_to_width(control_pictures(title), room) + " ";
  term::Block block;
  block.borders(term::Borders::All)
      .border_set(term::BorderSet::double_line())
      .border_style(border)
      .style(theme_style(theme.dialog))
      .title(term::Line(std::move(padded), border).aligned(term::Alignment::Center));
  block.render(area, buffer);
  return block.inner(area);
}

DialogStyles dialog_styles(const Theme& theme) {
  DialogStyles out;
  out.body = theme_style(theme.dialog);
  out.input = theme_style(theme.dialog_input);
  out.rule = theme_style(theme.dialog_border);
  // The fallbacks apply to the rule and the muted background; body and input keep their unset
  // colours, and so does the muted foreground.
  out.rule.bg = out.rule.bg.value_or(term::Color::reset());
  out.rule.fg = out.rule.fg.value_or(term::Color::reset());
  out.muted.fg = parse_hex_color(theme.hidden.fg);
  out.muted.bg = parse_hex_color(theme.dialog.bg).value_or(term::Color::reset());
  out.muted.without(term::Modifier::Bold);
  return out;
}

}  // namespace quendral
