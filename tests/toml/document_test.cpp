/*
 * Parses short TOML texts and checks what the tree remembers beyond the values: the bytes and
 * lines each key, value and section came from, how scalars were spelled, and the order of entries.
 * Lookups by path lead to most of the values checked. Refused texts are checked for the message
 * and its position, and several accepted ones must render back byte for byte. Expected lines and
 * columns are counted by hand from the literals, so changing a text means counting again.
 */
#include "core/toml/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quendral::toml {
namespace {

// Uses EXPECT because ASSERT returns without a value and so works only in void functions. After a
// failed parse the caller gets an empty document and the failure is already recorded.
Document read(const std::string& text) {
  ParseResult r = Document::parse(text);
  EXPECT_TRUE(r.ok()) << r.error.display(text);
  return r.ok() ? std::move(*r.document) : Document();
}

const char* kConfig =
    "# settings\n"
    "theme = \"dark\"   # the look\n"
    "\n"
    "[search]\n"
    "  meaning = true\n"
    "  'text roots' = [ \"~/a\",\n"
    "                   \"~/b\" ]\n"
    "  limits.files = 0xff\n"
    "[[user_menu]]\n"
    "name = { first = 'x', \"second\" = 2 }\n"
    "[[user_menu]]\n"
    "note = \"\"\"\n"
    "two\n"
    "lines\"\"\"\n";

TEST(TomlDocument, KeysAndValuesKnowTheirBytesAndLines) {
  std::string text = kConfig;
  Document doc = read(text);
  EXPECT_EQ(doc.render(), text);

  struct Case {
    const char* path;
    const char* key_text;
    const char* value_text;
    std::size_t line;
  };
  const Case cases[] = {
      {"theme", "theme", "\"dark\"", 2},
      {"search.meaning", "meaning", "true", 5},
      {"search.'text roots'", "'text roots'", "[ \"~/a\",\n                   \"~/b\" ]", 6},
      {"search.limits.files", "files", "0xff", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<std::vector<std::string>> path = split_dotted_key(c.path);
    ASSERT_TRUE(path);
    const Entry* e = doc.find_entry(*path);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(doc.slice(e->key_span), c.key_text);
    EXPECT_EQ(doc.slice(e->value.span()), c.value_text);
    EXPECT_EQ(e->value.line(), c.line);
    EXPECT_EQ(e->key_line, c.line);
  }
  // The statement runs from the start of a dotted key to the end of its value.
  EXPECT_EQ(doc.slice(doc.find_entry({"search", "limits", "files"})->statement), "limits.files = 0xff");

  const Value* menu = doc.find("user_menu");
  ASSERT_TRUE(menu && menu->is_array_of_tables());
  const auto& items = menu->as_array()->items;
  ASSERT_EQ(items.size(), 2u);
  // An item of an array of tables has no value text, so its span is its header, and its line is
  // the header's.
  EXPECT_EQ(doc.slice(items[0].span()), "[[user_menu]]");
  EXPECT_EQ(items[1].line(), 11u);
  const Table& first = *items[0].as_table();
  const Value* inline_table = first.get("name");
  ASSERT_TRUE(inline_table && inline_table->is_table());
  EXPECT_EQ(inline_table->as_table()->style, TableStyle::Inline);
  EXPECT_EQ(doc.slice(inline_table->as_table()->find("second")->key_span), "\"second\"");
  const Value* note = items[1].as_table()->get("note");
  // A line end directly after the opening quotes is not part of the string, so the text starts at
  // `two`. The value's line is still 12, where the quotes open.
  EXPECT_EQ(*note->as_string(), "two\nlines");
  EXPECT_EQ(note->as_string_value()->style, StringStyle::MultiLineBasic);
  EXPECT_EQ(note->line(), 12u);

  // Sections end where the next header's line begins; new keys would go
  // after the section's last key line.
  const Table& search = *doc.find("search")->as_table();
  EXPECT_EQ(search.style, TableStyle::Header);
  EXPECT_EQ(doc.slice(search.header), "[search]");
  // Both ends meet here because no blank line parts the last key of [search] from the next header.
  EXPECT_EQ(search.section.end, text.find("[[user_menu]]"));
  EXPECT_EQ(search.body_end, text.find("[[user_menu]]"));
  // The search finds the line end of the `theme` line, and one more byte steps past it. The body
  // thus ends before the blank line, where a new key would join the others.
  EXPECT_EQ(doc.root().body_end, text.find("\n\n[search]") + 1);
  EXPECT_EQ(doc.find("search.limits")->as_table()->style, TableStyle::Dotted);
}

TEST(TomlDocument, EntriesKeepDocumentOrder) {
  Document doc = read("b = 1\na = 2\n[z]\n[c.d]\n[c]\ny = 1\n");
  std::vector<std::string> keys;
  for (const Entry& e : doc.root().entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "z", "c"}));
  keys.clear();
  for (const Entry* e : doc.root().by_key()) keys.push_back(e->key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "z"}));
  // `c` was only named by [c.d] until [c] defined it; its key now points at [c].
  const Entry* c = doc.root().find("c");
  EXPECT_EQ(c->value.as_table()->style, TableStyle::Header);
  EXPECT_EQ(c->key_line, 5u);
  EXPECT_EQ(doc.slice(c->value.span()), "[c]");
}

TEST(TomlDocument, ScalarsKeepTheirSpellingAndMeaning) {
  Document doc = read(
      "dec = -1_000\nhex = 0xDEAD_beef\noct = 0o755\nbin = 0b1010\n"
      "big = 18446744073709551615\nhuge = 1000000000000000000000000000000000000000000\n"
      "f = 6.626e-34\nhot = 1e400\nninf = -inf\nlit = 'C:\\path'\n"
      "esc = \"tab\\there \\u00e9 \\U0001F600\"\n"
      "join = \"\"\"\\\n   one \\\n   two\"\"\"\n"
      "crlf = '''\r\nx\r\ny'''\n"
      "odt = 1979-05-27 07:32:00.999999-07:00\nld = 2024-02-29\nlt = 07:32:00\n");
  const Integer& dec = *doc.find("dec")->as_integer();
  // The value and its spelling are kept side by side: -1_000 reads as -1000, while `text` still
  // has the underscore.
  EXPECT_TRUE(dec.negative);
  EXPECT_EQ(dec.as_i64(), -1000);
  EXPECT_EQ(dec.text, "-1_000");
  EXPECT_EQ(doc.slice(doc.find("dec")->span()), "-1_000");
  EXPECT_EQ(doc.find("hex")->as_integer()->as_i64(), 0xDEADBEEF);
  EXPECT_EQ(doc.find("hex")->as_integer()->base, 16);
  EXPECT_EQ(doc.find("oct")->as_integer()->as_i64(), 0755);
  EXPECT_EQ(doc.find("bin")->as_integer()->as_i64(), 10);

  const Integer& big = *doc.find("big")->as_integer();
  // 18446744073709551615 is 2^64 - 1, the largest value that fits in 64 unsigned bits and too
  // large for signed ones. `huge` lies beyond even 128 bits and must still be read, not refused.
  EXPECT_FALSE(big.fits_i64());
  EXPECT_TRUE(big.fits_u64());
  EXPECT_EQ(big.decimal(), "18446744073709551615");
  const Integer& huge = *doc.find("huge")->as_integer();
  EXPECT_TRUE(huge.wide);
  EXPECT_FALSE(huge.fits_128());

  EXPECT_DOUBLE_EQ(doc.find("f")->as_float()->value, 6.626e-34);
  // 1e400 is past the largest double, about 1.8e308. An infinity that the document spells out is
  // not an overflow.
  EXPECT_TRUE(doc.find("hot")->as_float()->overflowed);
  EXPECT_FALSE(doc.find("ninf")->as_float()->overflowed);
  EXPECT_EQ(doc.find("ninf")->as_float()->value, -INFINITY);

  EXPECT_EQ(*doc.find("lit")->as_string(), "C:\\path");
  EXPECT_EQ(*doc.find("esc")->as_string(), "tab\there \xC3\xA9 \xF0\x9F\x98\x80");
  // A backslash at a line end drops that line end and the white space that follows it. The space
  // before the second backslash stays, which gives `one two`.
  EXPECT_EQ(*doc.find("join")->as_string(), "one two");
  // The CRLF after the opening quotes is dropped as one line end; the one inside the string keeps
  // both of its bytes.
  EXPECT_EQ(*doc.find("crlf")->as_string(), "x\r\ny");

  const Value* odt = doc.find("odt");
  EXPECT_EQ(odt->kind(), ValueKind::OffsetDateTime);
  EXPECT_EQ(odt->as_datetime()->offset_minutes, -7 * 60);
  // The fraction keeps the digits as written, while `nanosecond` scales them to nine places:
  // 999999 becomes 999999000.
  EXPECT_EQ(odt->as_datetime()->fraction, "999999");
  EXPECT_EQ(odt->as_datetime()->text, "1979-05-27 07:32:00.999999-07:00");
  EXPECT_EQ(doc.find("f")->as_float()->text, "6.626e-34");
  EXPECT_EQ(odt->as_datetime()->nanosecond, 999999000u);
  EXPECT_EQ(doc.find("ld")->kind(), ValueKind::LocalDate);
  EXPECT_EQ(doc.find("lt")->kind(), ValueKind::LocalTime);
  EXPECT_EQ(doc.find("lt")->as_datetime()->hour, 7);
}

TEST(TomlDocument, PathLookup) {
  Document doc = read("a.\"b.c\".d = 1\nlist = [1]\n[t]\nx = 2\n");
  EXPECT_EQ(doc.find("a.\"b.c\".d")->as_integer()->as_i64(), 1);
  EXPECT_EQ(doc.find(std::vector<std::string>{"a", "b.c", "d"})->as_integer()->as_i64(), 1);
  // White space around the dots of a path is allowed, as in a TOML key.
  EXPECT_EQ(doc.find(" t . x ")->as_integer()->as_i64(), 2);
  // The key here is `b.c`, and part of a key matches nothing.
  EXPECT_EQ(doc.find("a.b"), nullptr);
  EXPECT_EQ(doc.find("list.0"), nullptr);  // arrays are not entered
  EXPECT_EQ(doc.find("t..x"), nullptr);    // not a key
  EXPECT_EQ(doc.find(std::vector<std::string>{}), &doc.root_value());
}

TEST(TomlDocument, ErrorsSayWhereAndWhy) {
  struct Case {
    std::string text;
    std::size_t line, column;
    std::string message;
  };
  // Columns count characters from 1, not bytes: in the escape case the é takes two bytes but one
  // column, so the backslash stands in column 11 and not 12. A table defined twice is reported at
  // its name, one column after the bracket.
  const Case cases[] = {
      {"a = 1\nb = 2\na = 3\n", 3, 1, "duplicate key `a`"},
      {"[t]\nx = 1\n[t]\n", 3, 2, "table `t` is defined twice"},
      {"x = \"caf\xC3\xA9 \\q\"\n", 1, 11, "invalid escape sequence"},
      {"x = 1\ry = 2\n", 1, 6, "carriage return not followed by a line feed"},
      {"x = \"\xC3\xA9\xFF\"\n", 1, 7, "invalid UTF-8"},
      {"t = {a = 1}\n[t]\n", 2, 2, "table `t` is defined twice"},
      {"t = {a = 1}\nt.b = 2\n", 2, 1, "table `t` cannot be extended with a dotted key"},
      {"d = 2023-02-29\n", 1, 5, "invalid date or time"},
      {"n = 1__0\n", 1, 5, "invalid number"},
      {"x = 1 y = 2\n", 1, 7, "expected a line end after the value"},
      // A comment ends at a line end; any other control character in it is refused.
      {"# fine\n# a\x01b\n", 2, 4, "control character in a comment"},
      {"x = 1 # c\rd\n", 1, 10, "control character in a comment"},
      {"x = 1 # \x7F", 1, 9, "control character in a comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParseResult r = Document::parse(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error.message, c.message);
    EXPECT_EQ(r.error.line, c.line);
    EXPECT_EQ(r.error.column, c.column);
  }
}

// A long comment is read in words of eight bytes: a control character is
// caught at every place in a word and in the bytes after the last whole one,
// while tabs, UTF-8 and the bytes just past the printable range let it go on.
TEST(TomlDocument, LongCommentsRefuseControlCharactersWhereverTheyStand) {
  for (const char bad : {'\x01', '\x1F', '\x7F', '\r', '\0'}) {
    // Up to 19 bytes before the bad one cover each place in a word for more than two words,
    // wherever the reading in words starts.
    for (std::size_t before = 0; before < 20; ++before) {
      std::string text = "x = 1 # " + std::string(before, 'a');
      text += bad;
      text += "bbbbbbbbbb\n";
      SCOPED_TRACE(::testing::Message() << "byte " << int(bad) << " after " << before);
      ParseResult r = Document::parse(text);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error.message, "control character in a comment");
      // `x = 1 # ` takes eight columns, so with nothing before it the bad byte stands in column 9.
      EXPECT_EQ(r.error.column, 9 + before);
    }
  }
  for (std::size_t length = 0; length < 20; ++length) {
    // Comments of every length up to the end of the text, with and without
    // a line end.
    const std::string comment = "# " + std::string(length, 'a');
    EXPECT_TRUE(Document::parse(comment).ok()) << length;
    // The last comment ends with the text itself, so the reader must stop there without finding a
    // line end.
    EXPECT_TRUE(Document::parse("x = 1 " + comment + "\n" + comment).ok()) << length;
  }
  // The space (0x20) and ~ (0x7E) are the outermost printable characters, right beside the refused
  // 0x1F and 0x7F.
  const std::string allowed = "# tab\there, caf\xC3\xA9 \xE2\x9C\x93 ~ \x20 and a long run of words\t\t\n";
  Document doc = read(allowed + allowed + "x = 1 # " + allowed + "y = 2\n");
  EXPECT_EQ(doc.find("x")->line(), 3u);
  EXPECT_EQ(doc.find("y")->line(), 4u);
}

TEST(TomlDocument, ErrorDisplayQuotesTheLine) {
  std::string text = "a = 1\nb = tru\n";
  ParseResult r = Document::parse(text);
  ASSERT_FALSE(r.ok());
  // The first line takes 6 bytes and `b = ` another 4. The offset counts bytes of the whole text
  // from 0, while the column starts from 1 on each line, hence 10 and 5.
  EXPECT_EQ(r.error.offset, 10u);
  EXPECT_EQ(r.error.display(text),
            "TOML parse error at line 2, column 5\n"
            "  |\n"
            "2 | b = tru\n"
            "  |     ^\n"
            "expected a value\n");
}

TEST(TomlDocument, CrLfAndByteOrderMarkRoundTrip) {
  std::string text = "\xEF\xBB\xBF# c\r\n[a]\r\nx = 1\r\n";
  Document doc = read(text);
  EXPECT_EQ(doc.render(), text);
  EXPECT_EQ(doc.newline(), "\r\n");
  EXPECT_EQ(doc.find("a.x")->line(), 3u);
}

}  // namespace
}  // namespace quendral::toml
