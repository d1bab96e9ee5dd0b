#pragma once
// The styles a file panel is drawn in, from the theme's roles. A colour the
// role leaves unset (or that does not read as a colour) stays unset, so the
// panel's own colour shows; bold is switched on or off as the role says.

#include "app/term/style.h"
#include "core/config/theme.h"

namespace quendral {

// The role's foreground and bold over `background`.
term::Style role_over(const Style& role, const term::Color& background);
// The role's foreground, its background (the terminal's default colour when
// it has none) and bold.
term::Style role_with_background(const Style& role);
// The role's foreground, background and bold, each only where set.
term::Style role_as_is(const Style& role);

// The `panel` background, or the terminal's default colour.
term::Color panel_background(const Theme& theme);
// The `border` foreground over the panel background, with its bold.
term::Style panel_border_style(const Theme& theme);
// The `panel` role itself: the base of the whole panel area.
term::Style panel_base_style(const Theme& theme);

}  // namespace quendral
