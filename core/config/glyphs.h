#pragma once
// The glyphs that mark version-control states and entry kinds in the panels:
// the Nerd Font set ("nerd", the default), the plain-character set ("ascii"),
// the user's own `glyph_set` table, and the choice of the set in use.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/reader_value.h"

namespace quendral {

// Sixteen texts, used as written: any may be empty or hold several characters.
// A default-made Glyphs is the Nerd Font set.
struct Glyphs {
  std::string branch = "\uE0A0";
  std::string ahead = "\u2191";
  std::string behind = "\u2193";
  std::string staged = "\uF046";
  std::string modified = "\uF044";
  std::string untracked = "\uF128";
  std::string deleted = "\uF014";
  std::string renamed = "\uF45A";
  std::string conflict = "\uF071";
  std::string ignored = "\uF070";
  std::string stash = "\uEB4B";
  std::string clean = "\uF00C";
  std::string folder = "\uF07B";
  std::string file = "\uF15B";
  std::string symlink = "\uF0C1";
  std::string cloud = "\uF0C2";

  bool operator==(const Glyphs&) const = default;
};

constexpr std::size_t kGlyphCount = 16;

// The field names in order, which is also the order of the `glyph_set` keys
// and of the positional form.
extern const std::array<std::string_view, kGlyphCount> kGlyphNames;
// The glyph called `name` (exact), or nullptr.
const std::string* glyph_by_name(const Glyphs& glyphs, std::string_view name);

Glyphs nerd_glyphs();
Glyphs ascii_glyphs();

// The set in use: the user's `glyph_set` when there is one; otherwise the
// plain set when `glyphs` is exactly "ascii"; otherwise the Nerd Font set.
Glyphs resolve_glyphs(const std::optional<Glyphs>& glyph_set, std::string_view glyphs);

// Whether the panels mark entry kinds (folder, file, link) with the set's
// glyphs rather than with icons picked by name: with a `glyph_set` of the
// user's, or with `glyphs` exactly "ascii".
bool entry_marks_from_glyph_set(const std::optional<Glyphs>& glyph_set, std::string_view glyphs);

// Reads the value of the `glyph_set` key: a table of glyph name to text, or an
// array of texts in field order. Glyphs not given are the Nerd Font ones.
ReadResult<Glyphs> read_glyph_set(const ReaderValue& value);

}  // namespace quendral
