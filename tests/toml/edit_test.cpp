/*
 * Each test parses a small TOML text, applies one edit and compares the whole resulting text, so a
 * lost comment, blank line or indent shows up as well as a wrong value. An edit hands back a
 * document of its own, which lets several checks start from the same parsed one. A refused edit is
 * told by its failure code, a successful one also by the line it reports.
 */
#include "core/toml/edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quendral::toml {
namespace {

// The text must be valid TOML: EXPECT_TRUE records a failure but does not leave the function, and
// the document is moved out right after.
Document read_doc(const std::string& text) {
  ParseResult r = Document::parse(text);
  EXPECT_TRUE(r.ok()) << r.error.display(text);
  return std::move(*r.document);
}

// A refused edit is recorded with its code, key and parser message and gives an empty string, so
// the caller's comparison fails instead of reading a document that isn't there.
std::string text_of(const EditResult& r) {
  EXPECT_TRUE(r.ok()) << int(r.failure) << " " << r.key << " " << r.parse_error.message;
  return r.ok() ? r.document->text() : std::string();
}

TEST(TomlEdit, ReplacingAValueKeepsEverythingAround) {
  Document doc = read_doc("[search]\n  meaning   =  false   # off for now\nother = 1\n");
  EditResult r = replace_value(doc, {"search", "meaning"}, "true");
  EXPECT_EQ(text_of(r), "[search]\n  meaning   =  true   # off for now\nother = 1\n");
  EXPECT_EQ(r.line, 2u);
  EXPECT_TRUE(*r.document->find("search.meaning")->as_bool());

  // A multi-line value is replaced as a whole.
  Document list = read_doc("roots = [\n  'a',\n  'b',\n] # mine\n");
  // The old value runs over four lines, and only the text from its opening to its closing bracket
  // goes; the comment behind it stays.
  EXPECT_EQ(text_of(replace_value(list, {"roots"}, "[\"c\"]")), "roots = [\"c\"] # mine\n");
}

TEST(TomlEdit, ReplacingRefusesWhatIsNoValue) {
  Document doc = read_doc("a.b = 1\n[t]\nx = 1\n");
  // `t` is a table made by a header and `a` one made by the dotted key `a.b`; neither can be
  // replaced as a value.
  EXPECT_EQ(replace_value(doc, {"t"}, "1").failure, EditFailure::NotAValue);
  EXPECT_EQ(replace_value(doc, {"a"}, "1").failure, EditFailure::NotAValue);
  EXPECT_EQ(replace_value(doc, {"t", "y"}, "1").failure, EditFailure::Missing);
  // `a.b` holds the integer 1, so the path cannot go on to `c`. That is told apart from a key that
  // is merely absent.
  EXPECT_EQ(replace_value(doc, {"a", "b", "c"}, "1").failure, EditFailure::NotATable);
  EditResult bad = replace_value(doc, {"t", "x"}, "[1,,]");
  EXPECT_EQ(bad.failure, EditFailure::Invalid);
  EXPECT_EQ(bad.parse_error.line, 3u);
}

TEST(TomlEdit, InsertingAKeyFindsItsPlace) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> table;
    std::string after;
    std::size_t line;
  };
  const Case cases[] = {
      {"after the last key of a section, indented like it",
       "[search]\n    a = 1   # x\n\n# about git\n[git]\n", {"search"},
       "[search]\n    a = 1   # x\n    k = \"v\"\n\n# about git\n[git]\n", 3},
      {"right under an empty header", "[search] # s\n\n[git]\n", {"search"},
       "[search] # s\nk = \"v\"\n\n[git]\n", 2},
      {"top of the file before the first header", "# c\n\n[git]\n", {},
       "k = \"v\"\n# c\n\n[git]\n", 1},
      {"after the root's last key", "a = 1\n\n[git]\n", {}, "a = 1\nk = \"v\"\n\n[git]\n", 2},
      {"a last line without line end", "[s]\na = 1", {"s"}, "[s]\na = 1\nk = \"v\"\n", 3},
      {"dotted table written with its keys", "[s]\nlimits.files = 1\n[t]\n", {"s", "limits"},
       "[s]\nlimits.files = 1\nlimits.k = \"v\"\n[t]\n", 3},
      {"inline table before its brace", "s = { a = 1 }  # x\n", {"s"}, "s = { a = 1, k = \"v\" }  # x\n", 1},
      {"empty inline table", "s = {}\n", {"s"}, "s = { k = \"v\" }\n", 1},
      {"table only named by a deeper header", "[a.b]\nx = 1\n", {"a"}, "[a.b]\nx = 1\n[a]\nk = \"v\"\n", 3},
      {"missing table", "x = 1\n", {"new", "t"}, "x = 1\n[new.t]\nk = \"v\"\n", 2},
      {"line ends of the file", "[s]\r\na = 1\r\n", {"s"}, "[s]\r\na = 1\r\nk = \"v\"\r\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The value is passed as TOML source, so a string brings its own quotes, while the key is
    // passed bare.
    EditResult r = insert_entry(read_doc(c.before), c.table, "k", "\"v\"");
    EXPECT_EQ(text_of(r), c.after);
    EXPECT_EQ(r.line, c.line);
  }
}

TEST(TomlEdit, InsertingRefusesClashes) {
  Document doc = read_doc("a = 1\n[t]\nk = 2\n");
  EXPECT_EQ(insert_entry(doc, {"t"}, "k", "1").failure, EditFailure::Exists);
  EXPECT_EQ(insert_entry(doc, {"a"}, "k", "1").failure, EditFailure::NotATable);
  EXPECT_EQ(insert_entry(doc, {"t"}, "x", "not toml").failure, EditFailure::Invalid);
  // A key that needs quotes gets them.
  EXPECT_EQ(text_of(insert_entry(doc, {"t"}, "my key", "1")), "a = 1\n[t]\nk = 2\n\"my key\" = 1\n");
}

TEST(TomlEdit, AppendingABlockSaysWhereItStarts) {
  Document doc = read_doc("a = 1");
  EditResult r = append_block(doc, "# Keys of your own\n[keys]\n# copy = [\"F5\"]\n");
  EXPECT_EQ(text_of(r), "a = 1\n# Keys of your own\n[keys]\n# copy = [\"F5\"]\n");
  EXPECT_EQ(r.line, 2u);
  // An empty document gets no blank line in front, but the block's missing last line end is still
  // added.
  EXPECT_EQ(append_block(read_doc(""), "[keys]").document->text(), "[keys]\n");
}

TEST(TomlEdit, FormattingKeysAndStrings) {
  EXPECT_EQ(format_key("plain-key_1"), "plain-key_1");
  // TOML has no bare spelling for an empty key, so it must be quoted.
  EXPECT_EQ(format_key(""), "\"\"");
  EXPECT_EQ(format_key_path({"themes", "my theme"}), "themes.\"my theme\"");
  EXPECT_EQ(format_string("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
  // Whatever it writes reads back to the same text.
  std::string tricky = "tab\t quote\" back\\ \x7f caf\xC3\xA9";
  // The space after \x7f in the literal ends the hex escape, which would otherwise swallow the
  // letters c, a and f as further digits.
  EXPECT_EQ(*read_doc("x = " + format_string(tricky)).find("x")->as_string(), tricky);
}

TEST(TomlEdit, FormattingFloats) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers need the `.0`, as a plain 2 would read back as an integer. Zero keeps its minus
  // sign, nan loses it.
  const Case cases[] = {
      {2.0, "2.0"},       {-0.0, "-0.0"}, {0.1, "0.1"}, {1e300, "1e+300"},
      {inf, "inf"},       {-inf, "-inf"}, {nan, "nan"}, {std::copysign(nan, -1.0), "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;
  // A float is written in its own shortest form, not that of the double it widens to.
  EXPECT_EQ(format_float(1.9f), "1.9");
  // A whole float gets its `.0` just as a double does.
  EXPECT_EQ(format_float(13.0f), "13.0");
  // Whatever it writes reads back as the same float.
  for (double v : {0.1, 1e300, -2.5e-8, 123456789.0})
    EXPECT_EQ(read_doc("x = " + format_float(v)).find("x")->as_float()->value, v) << v;
}

}  // namespace
}  // namespace quendral::toml
