#pragma once
// The glyph and colour a file panel draws in front of an entry's name: the
// glyph of the configured glyph set, or, with the default icon-font set, an
// icon picked by well-known name or by extension.

#include <string>
#include <string_view>

namespace quendral {

struct Glyphs;

struct EntryIcon {
  std::string_view glyph;  // borrowed from a static table or from the glyph set given
  std::string_view colour;  // "#rrggbb", or empty for the panel's own colour
};

// `glyphs`: the set in force when the panels mark entry kinds with it (a
// `glyph_set` of the user's, or `glyphs = "ascii"`); nullptr with the
// icon-font set. The answer borrows from `glyphs`, which must outlive it.
EntryIcon entry_icon(std::string_view name, bool is_dir, bool is_symlink, const Glyphs* glyphs);

}  // namespace quendral
