/*
 * Provides the two built-in glyph sets, picks the one in use and reads the user's own. Names and
 * fields are tied together by position: glyph_index finds a name's place in kGlyphNames, and
 * kFields gives the member at that place. Lookup by name and reading both go through this pairing.
 */
#include "core/config/glyphs.h"

#include "core/config/value_record.h"

namespace quendral {
namespace {

using GlyphField = std::string Glyphs::*;

// Must keep the same order as kGlyphNames, or a name would reach the wrong field: "ahead" is at
// index 1 in both. The compiler does not check this.
constexpr std::array<GlyphField, kGlyphCount> kFields{
    &Glyphs::branch,   &Glyphs::ahead,   &Glyphs::behind, &Glyphs::staged, &Glyphs::modified, &Glyphs::untracked,
    &Glyphs::deleted,  &Glyphs::renamed, &Glyphs::conflict, &Glyphs::ignored, &Glyphs::stash,  &Glyphs::clean,
    &Glyphs::folder,   &Glyphs::file,    &Glyphs::symlink, &Glyphs::cloud,
};

std::optional<std::size_t> glyph_index(std::string_view name) {
  for (std::size_t i = 0; i < kGlyphNames.size(); ++i)
    if (kGlyphNames[i] == name) return i;
  return std::nullopt;
}

std::optional<ReaderProblem> read_glyph(std::size_t index, const ReaderValue& v, Glyphs& g) {
  if (v.kind != ValueKind::String) return ReaderProblem::type(v, "a string");
  // Any string is accepted, the empty one included; only the kind of the value is checked.
  g.*kFields[index] = v.text;
  return std::nullopt;
}

}  // namespace

const std::array<std::string_view, kGlyphCount> kGlyphNames{
    "branch",  "ahead",   "behind",   "staged",  "modified", "untracked", "deleted", "renamed",
    "conflict", "ignored", "stash",   "clean",   "folder",   "file",      "symlink", "cloud",
};

const std::string* glyph_by_name(const Glyphs& glyphs, std::string_view name) {
  auto i = glyph_index(name);
  return i ? &(glyphs.*kFields[*i]) : nullptr;
}

Glyphs nerd_glyphs() { return Glyphs{}; }

Glyphs ascii_glyphs() {
  Glyphs g;
  g.branch = "git:";
  g.ahead = "^";
  g.behind = "v";
  g.staged = "+";
  g.modified = "~";
  g.untracked = "?";
  g.deleted = "-";
  g.renamed = ">";
  g.conflict = "!";
  g.ignored = ".";
  g.stash = "$";
  g.clean = "=";
  g.folder = "/";
  g.file = " ";  // one space, so file entries show no mark
  g.symlink = "@";
  g.cloud = "*";
  return g;
}

Glyphs resolve_glyphs(const std::optional<Glyphs>& glyph_set, std::string_view glyphs) {
  if (glyph_set) return *glyph_set;
  if (glyphs == "ascii") return ascii_glyphs();
  return nerd_glyphs();
}

bool entry_marks_from_glyph_set(const std::optional<Glyphs>& glyph_set, std::string_view glyphs) {
  return glyph_set.has_value() || glyphs == "ascii";
}

ReadResult<Glyphs> read_glyph_set(const ReaderValue& value) {
  // Starting from the full Nerd Font set is what gives the glyphs not named their defaults. If
  // reading reports a problem, the partly filled set is dropped.
  Glyphs g = nerd_glyphs();
  if (auto p = read_value_record<kGlyphCount>(value, "Glyphs", glyph_index, read_glyph, g)) return std::move(*p);
  return g;
}

}  // namespace quendral
