#pragma once
// Theme colours on the terminal: reading a theme's colour text as a terminal
// colour, the text style of one theme role, and the frame every dialog
// stands in.

#include <optional>
#include <string_view>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "app/term/style.h"
#include "core/config/theme.h"

namespace quendral {

// "#rrggbb" (either letter case) as a 24-bit colour; otherwise a colour name
// ("reset", "black" … "white", where case, spaces, "-" and "_" do not matter,
// "bright" means "light" and "grey" or "silver" mean "gray") or a colour
// index 0..255 written in decimal. Anything else, the empty text included,
// gives no colour.
std::optional<term::Color> parse_hex_color(std::string_view text);

// The role's colours (each left unset when its text gives no colour) and bold
// when the role asks for it.
term::Style theme_style(const Style& role);

// Clears `area`, gives it the `dialog` colours and draws a double-line border
// in the `dialog_border` foreground over the `dialog` background, with
// " title " centred on the top border, its control characters shown as
// their pictures. Returns the area inside the border.
term::Rect themed_block(term::Buffer& buffer, const Theme& theme, term::Rect area, std::string_view title);

// The styles a form dialog draws with: its body, its input fields and the
// focused item, its rules (border colours, reset where unset), and dimmed
// text on the dialog's background.
struct DialogStyles {
  term::Style body;
  term::Style input;
  term::Style rule;
  term::Style muted;
};
DialogStyles dialog_styles(const Theme& theme);

}  // namespace quendral
