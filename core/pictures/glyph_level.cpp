/*
 * Turns the setting or, failing that, the terminal's names into a glyph level: an unrecognised
 * setting, an empty one included, falls through to the names, and an unknown terminal gets
 * quadrants.
 */
#include "core/pictures/glyph_level.h"

#include <string>

#include "core/base/ascii_case.h"

namespace quendral {

GlyphLevel terminal_glyph_level(std::string_view setting, std::string_view term, std::string_view term_program) {
  if (setting == "octants") return GlyphLevel::Octants;
  if (setting == "sextants") return GlyphLevel::Sextants;
  if (setting == "quadrants") return GlyphLevel::Quadrants;
  if (setting == "halves") return GlyphLevel::Halves;
  if (setting == "figurines") return GlyphLevel::Figurines;
  std::string program(term_program);
  lower_ascii_in_place(program);
  // Matches anywhere in `term`, so "xterm-kitty" counts as kitty. `term` is compared with its case
  // as given; only the program name was lowered, so "WezTerm" matches.
  const auto has = [&](std::string_view part) { return term.find(part) != std::string_view::npos; };
  if (term == "linux" || term.starts_with("vt")) return GlyphLevel::Halves;
  if (has("kitty") || has("ghostty") || term.starts_with("foot")) return GlyphLevel::Octants;
  if (program == "ghostty" || program == "kitty") return GlyphLevel::Octants;
  if (program == "wezterm" || has("wezterm")) return GlyphLevel::Sextants;
  if (has("alacritty") || program == "konsole") return GlyphLevel::Sextants;
  return GlyphLevel::Quadrants;
}

}  // namespace quendral
