/*
 * Turns theme roles into terminal styles. The three role builders parse the role's colours, differ
 * in how they settle the background, and end in one helper that settles bold; the panel functions
 * apply them to the theme's panel and border roles.
 */
#include "app/ui/panel_styles.h"

#include "app/ui/theme_style.h"

namespace quendral {
namespace {

term::Style with_bold(term::Style s, bool bold) {
  // A role without bold says so through without() instead of leaving the modifier unmentioned.
  return bold ? s.with(term::Modifier::Bold) : s.without(term::Modifier::Bold);
}

}  // namespace

term::Style role_over(const Style& role, const term::Color& background) {
  term::Style s;
  s.fg = parse_hex_color(role.fg);
  s.bg = background;
  return with_bold(s, role.bold);
}

term::Style role_with_background(const Style& role) {
  term::Style s;
  s.fg = parse_hex_color(role.fg);
  s.bg = parse_hex_color(role.bg).value_or(term::Color::reset());
  return with_bold(s, role.bold);
}

term::Style role_as_is(const Style& role) {
  term::Style s;
  s.fg = parse_hex_color(role.fg);
  s.bg = parse_hex_color(role.bg);
  return with_bold(s, role.bold);
}

term::Color panel_background(const Theme& theme) {
  return parse_hex_color(theme.panel.bg).value_or(term::Color::reset());
}

term::Style panel_border_style(const Theme& theme) { return role_over(theme.border, panel_background(theme)); }

term::Style panel_base_style(const Theme& theme) { return role_as_is(theme.panel); }

}  // namespace quendral
