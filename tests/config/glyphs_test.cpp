/*
 * Pins the two built-in glyph sets, the choice of the set in use and the reading of a user's set
 * from a ReaderValue. A default-built Glyphs equals the nerd set, so the expected values start
 * from Glyphs{} and change just the fields a case gives. read_glyph_set returns either glyphs or a
 * problem, so its result is tested before it is dereferenced.
 */
#include "core/config/glyphs.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

using V = ReaderValue;
V string_value(std::string s) { return V::string(std::move(s)); }

TEST(Glyphs, BuiltInSetsHoldTheirGlyphsInFieldOrder) {
  struct Row {
    std::string_view name, nerd, ascii;
  };
  const Row rows[] = {
      {"branch", "\xEE\x82\xA0", "git:"},    // U+E0A0
      {"ahead", "\xE2\x86\x91", "^"},        // U+2191
      {"behind", "\xE2\x86\x93", "v"},       // U+2193
      {"staged", "\xEF\x81\x86", "+"},       // U+F046
      {"modified", "\xEF\x81\x84", "~"},     // U+F044
      {"untracked", "\xEF\x84\xA8", "?"},    // U+F128
      {"deleted", "\xEF\x80\x94", "-"},      // U+F014
      {"renamed", "\xEF\x91\x9A", ">"},      // U+F45A
      {"conflict", "\xEF\x81\xB1", "!"},     // U+F071
      {"ignored", "\xEF\x81\xB0", "."},      // U+F070
      {"stash", "\xEE\xAD\x8B", "$"},        // U+EB4B
      {"clean", "\xEF\x80\x8C", "="},        // U+F00C
      {"folder", "\xEF\x81\xBB", "/"},       // U+F07B
      {"file", "\xEF\x85\x9B", " "},         // U+F15B; one space, not empty
      {"symlink", "\xEF\x83\x81", "@"},      // U+F0C1
      {"cloud", "\xEF\x83\x82", "*"},        // U+F0C2
  };
  // The loop indexes kGlyphNames by row number, so a size mismatch has to end the test before it
  // reads past the end. A new glyph needs a row here, at its place in the field order.
  ASSERT_EQ(kGlyphNames.size(), std::size(rows));
  const Glyphs nerd = nerd_glyphs();
  const Glyphs ascii = ascii_glyphs();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(kGlyphNames[i], rows[i].name);
    // glyph_by_name gives null for a name it does not know, and the next line dereferences the
    // result.
    ASSERT_NE(glyph_by_name(nerd, rows[i].name), nullptr);
    EXPECT_EQ(*glyph_by_name(nerd, rows[i].name), rows[i].nerd) << rows[i].name;
    EXPECT_EQ(*glyph_by_name(ascii, rows[i].name), rows[i].ascii) << rows[i].name;
  }
  EXPECT_EQ(Glyphs{}, nerd);
  EXPECT_EQ(glyph_by_name(nerd, "dir"), nullptr);
}

TEST(Glyphs, SetInUse) {
  Glyphs own;
  own.folder = "D";
  struct Case {
    std::optional<Glyphs> glyph_set;
    std::string_view glyphs;
    Glyphs expected;
    bool entry_marks;
  };
  // A given set wins over the name. Without one, only the exact text "ascii" picks the ASCII set:
  // other case, an outer blank or an unknown name falls back to nerd. The last row shows that a
  // present but default Glyphs{} is not the same as nullopt. The entry marks depend on the name
  // alone, so they stay true with an own set.
  const Case cases[] = {
      {std::nullopt, "nerd", nerd_glyphs(), false},
      {std::nullopt, "ascii", ascii_glyphs(), true},
      {std::nullopt, "ASCII", nerd_glyphs(), false},
      {std::nullopt, " ascii", nerd_glyphs(), false},
      {std::nullopt, "ascii ", nerd_glyphs(), false},
      {std::nullopt, "plain", nerd_glyphs(), false},
      {std::nullopt, "", nerd_glyphs(), false},
      {own, "ascii", own, true},
      {Glyphs{}, "ascii", nerd_glyphs(), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_glyphs(c.glyph_set, c.glyphs), c.expected) << '"' << c.glyphs << '"';
    EXPECT_EQ(entry_marks_from_glyph_set(c.glyph_set, c.glyphs), c.entry_marks) << '"' << c.glyphs << '"';
  }
}

TEST(ReadGlyphSet, GivenGlyphsOverTheNerdSet) {
  // The integer under the unknown key "dir" is skipped, though it would be refused under a real
  // field. The empty text for file is kept and does not bring back the default glyph.
  auto r = read_glyph_set(V::table({{"folder", string_value("D")}, {"dir", V::integer("5")}, {"file", string_value("")}}));
  ASSERT_TRUE(r) << r.problem().text();
  Glyphs expected;
  expected.folder = "D";
  expected.file = "";
  EXPECT_EQ(*r, expected);

  auto empty = read_glyph_set(V::table({}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, nerd_glyphs());

  // An array fills the fields by position, in the order of kGlyphNames: item 0 is branch, item 1
  // is ahead. Fields after the last item keep their nerd glyphs.
  auto positional = read_glyph_set(V::array({string_value("B"), string_value("A")}));
  ASSERT_TRUE(positional);
  expected = nerd_glyphs();
  expected.branch = "B";
  expected.ahead = "A";
  EXPECT_EQ(*positional, expected);

  std::vector<V> seventeen(16, string_value("x"));
  seventeen.push_back(V::integer("1"));  // past the last field: not read
  auto full = read_glyph_set(V::array(std::move(seventeen)));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->cloud, "x");
}

TEST(ReadGlyphSet, Problems) {
  struct Case {
    std::string what;
    V value;
    std::string text;
    std::string key;
    std::string catalog_key;
  };
  // The key names the table entry at fault and is empty when the whole set, an array item or a
  // repeated field is wrong. The overflow row holds 1 followed by 40 zeros, too large even for 128
  // bits: an unknown key is ignored, but its number must still be readable.
  const Case cases[] = {
      {"number as glyph", V::table({{"folder", string_value("D")}, {"branch", V::integer("5")}}),
       "invalid type: integer, expected a string", "branch", "config.must_text"},
      {"text as set", string_value("ascii"), "invalid type: string, expected struct Glyphs", "", "config.must_table"},
      {"boolean in array", V::array({string_value("B"), V::boolean(true)}), "invalid type: boolean, expected a string", "",
       "config.must_text"},
      {"overflow in an unknown key", V::table({{"dir", V::integer("1" + std::string(40, '0'))}}),
       "integer number overflowed", "dir", "config.wrong"},
      {"twice", V::table({{"stash", string_value("s")}, {"stash", string_value("t")}}), "duplicate field `stash`", "", "config.wrong"},
  };
  for (const auto& c : cases) {
    auto r = read_glyph_set(c.value);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.problem().text(), c.text) << c.what;
    EXPECT_EQ(r.problem().dotted_key(), c.key) << c.what;
    EXPECT_EQ(r.problem().message().key, c.catalog_key) << c.what;
  }
}

}  // namespace
}  // namespace quendral
