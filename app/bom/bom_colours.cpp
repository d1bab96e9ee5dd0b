/*
 * Maps a policy status to a colour, a text style and a translated word. A dot keeps one colour per
 * status whatever the theme, apart from the grey, while a word takes a darker shade when
 * light_dialog finds the dialog background light. Broken and Disallowed share red, Safe and
 * Acceptable share green, and a status without a case of its own falls to grey.
 */
#include "app/bom/bom_colours.h"

#include "app/ui/theme_style.h"
#include "core/i18n/tr.h"

namespace quendral {

term::Color status_colour(bom::PolicyStatus status, bool light) {
  using S = bom::PolicyStatus;
  switch (status) {
    case S::Safe:
    case S::Acceptable: return term::Color::rgb(0x43, 0xA0, 0x47);
    case S::Deprecated: return term::Color::rgb(0xF9, 0xA8, 0x25);
    case S::Disallowed:
    case S::Broken: return term::Color::rgb(0xE5, 0x39, 0x35);
    default: return light ? term::Color::rgb(0x61, 0x61, 0x61) : term::Color::rgb(0x9E, 0x9E, 0x9E);
  }
}

bool light_dialog(const Theme& theme) {
  auto bg = parse_hex_color(theme.dialog.bg);
  // A background that does not parse or is not RGB counts as dark.
  if (!bg || bg->kind != term::Color::Kind::Rgb) return false;
  // The weights add up to 1, so three equal parts of 200 give about 200, above 128 and therefore
  // light.
  return 0.299 * bg->a + 0.587 * bg->g + 0.114 * bg->b > 128;
}

term::Style status_style(bom::PolicyStatus status, const Theme& theme) {
  using S = bom::PolicyStatus;
  const bool light = light_dialog(theme);
  term::Color c = term::Color::rgb(0x9E, 0x9E, 0x9E);
  switch (status) {
    case S::Safe:
    case S::Acceptable: c = light ? term::Color::rgb(0x1B, 0x5E, 0x20) : term::Color::rgb(0x43, 0xA0, 0x47); break;
    case S::Deprecated: c = light ? term::Color::rgb(0x7A, 0x4F, 0x00) : term::Color::rgb(0xF9, 0xA8, 0x25); break;
    case S::Disallowed:
    case S::Broken: c = light ? term::Color::rgb(0xB7, 0x1C, 0x1C) : term::Color::rgb(0xE5, 0x39, 0x35); break;
    default: c = light ? term::Color::rgb(0x42, 0x42, 0x42) : term::Color::rgb(0x9E, 0x9E, 0x9E); break;
  }
  return term::Style{}.with_fg(c);
}

std::string status_label(bom::PolicyStatus status) { return tr("bom.status." + std::string(bom::status_name(status))); }

}  // namespace quendral
