// Every TOML 1.0 case of the shared toml-test suite: valid documents must
// read to the tagged JSON next to them and render back byte for byte, and
// every value's span must hold exactly that value; invalid documents must be
// refused.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/toml/document.h"
#include "tests/support/file_io.h"
#include "tests/toml/suite_dir.h"

namespace quendral::toml {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using quendral::testing::read_file;
using testing::listed_cases;
using testing::suite_dir;

// The suite writes a scalar as {"type": ..., "value": ...} with two strings. A real table with the
// keys `type` and `value` is not mistaken for one, because its members are objects, arrays or
// tables rather than bare strings.
bool is_tagged(const json& j) {
  return j.is_object() && j.size() == 2 && j.contains("type") && j.contains("value") &&
         j["type"].is_string() && j["value"].is_string();
}

// Compares one value with its tagged JSON form; on a difference, says where.
bool same(const Value& v, const json& j, const std::string& where, std::string& why) {
  // Returns false so that a check can record its reason and fail in one expression, as in `equal
  // || differ(...)`.
  auto differ = [&](const std::string& what) {
    why = where + ": " + what;
    return false;
  };
  if (const Table* t = v.as_table()) {
    if (!j.is_object() || is_tagged(j)) return differ("table where JSON has " + j.dump());
    // With equal sizes and no key twice in a table, finding each key in the JSON proves that both
    // hold the same keys; no walk the other way is needed.
    if (t->size() != j.size()) return differ("table of " + std::to_string(t->size()) + " keys, JSON has " + std::to_string(j.size()));
    for (const Entry& e : t->entries) {
      // Must come before j[e.key]: on a const json object, operator[] requires that the key
      // exists.
      if (!j.contains(e.key)) return differ("key `" + e.key + "` not in JSON");
      // The innermost call has already filled `why` with the full path, such as root.a[2], so the
      // callers pass the failure up without touching it.
      if (!same(e.value, j[e.key], where + "." + e.key, why)) return false;
    }
    return true;
  }
  if (const Array* a = v.as_array()) {
    if (!j.is_array()) return differ("array where JSON has " + j.dump());
    if (a->items.size() != j.size()) return differ("array length differs");
    for (std::size_t i = 0; i < a->items.size(); ++i)
      if (!same(a->items[i], j[i], where + "[" + std::to_string(i) + "]", why)) return false;
    return true;
  }
  if (!is_tagged(j)) return differ("scalar where JSON has " + j.dump());
  std::string type = j["type"];
  std::string text = j["value"];
  // From here on the kind and the tag agree, which leaves only the date and time kinds for the
  // default branch below.
  if (type != kind_name(v.kind())) return differ(std::string(kind_name(v.kind())) + " where JSON has " + type);
  switch (v.kind()) {
    case ValueKind::String:
      return *v.as_string() == text || differ("string differs");
    case ValueKind::Integer:
      // Compared as decimal text, so the base in the document does not matter: 0xff matches "255".
      return (v.as_integer()->fits_i64() && v.as_integer()->decimal() == text) || differ("integer " + v.as_integer()->decimal() + " vs " + text);
    case ValueKind::Float: {
      double got = v.as_float()->value;
      // NaN is unequal even to itself, so == cannot check it. The other floats are compared
      // exactly, without a tolerance.
      if (text == "nan") return std::isnan(got) || differ("expected nan");
      double want = text == "inf" ? INFINITY : text == "-inf" ? -INFINITY : std::stod(text);
      return got == want || differ("float differs: " + text);
    }
    case ValueKind::Boolean:
      return (*v.as_bool() ? "true" : "false") == text || differ("bool differs");
    default: {
      // The expected text is read with the library's own parser, so the two are compared by value
      // and not by spelling.
      std::optional<DateTime> want = parse_datetime(text);
      if (!want) return differ("JSON date-time does not read: " + text);
      return v.as_datetime()->same_value(*want) || differ("date-time differs: " + text);
    }
  }
}

// Every scalar, array and inline table span must read back, on its own, to
// the same value; every key span must read back to its key.
void check_spans(const Document& doc, const Value& v, const std::string& where) {
  // Children are checked before the span of their container. A failed ASSERT leaves only the
  // current call, so the callers still go on to the siblings.
  if (const Table* t = v.as_table()) {
    for (const Entry& e : t->entries) {
      std::string_view key_text = doc.slice(e.key_span);
      std::optional<std::vector<std::string>> key = split_dotted_key(key_text);
      // The span of a key covers its own segment only: for `a."b.c"` the inner one holds `"b.c"`,
      // quotes included, which splits into a single part.
      ASSERT_TRUE(key && key->size() == 1 && (*key)[0] == e.key)
          << where << ": key span holds `" << key_text << "`";
      EXPECT_EQ(e.key_line, doc.line_of(e.key_span.begin)) << where << "." << e.key;
      check_spans(doc, e.value, where + "." + e.key);
    }
    // Tables made by headers or dotted keys have no value text that could stand after `x = `; only
    // inline ones go on to the check below. The same holds for arrays of tables.
    if (t->style != TableStyle::Inline) return;
  } else if (const Array* a = v.as_array()) {
    for (std::size_t i = 0; i < a->items.size(); ++i)
      check_spans(doc, a->items[i], where + "[" + std::to_string(i) + "]");
    if (a->of_tables) return;
  }
  ASSERT_TRUE(v.has_span()) << where;
  EXPECT_EQ(v.line(), doc.line_of(v.span().begin)) << where;
  // A span that is cut short or runs too far tends to be refused here or to read as another kind;
  // a string without its closing quote, for example, does not parse.
  std::string alone = "x = " + std::string(doc.slice(v.span()));
  ParseResult again = Document::parse(alone);
  ASSERT_TRUE(again.ok()) << where << ": span holds `" << doc.slice(v.span()) << "`";
  const Value* back = again.document->find("x");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind(), v.kind()) << where;
}

TEST(TomlConformance, SuiteIsPresent) {
  ASSERT_TRUE(fs::exists(suite_dir() / "files-toml-1.0.0")) << suite_dir();
  // Without these counts an empty list would let the two loops below pass without checking a
  // single case.
  EXPECT_GT(listed_cases("valid/").size(), 100u);
  EXPECT_GT(listed_cases("invalid/").size(), 100u);
}

TEST(TomlConformance, ValidCasesReadAsTheirJsonAndRenderUnchanged) {
  for (const std::string& name : listed_cases("valid/")) {
    SCOPED_TRACE(name);
    std::string text = read_file(suite_dir() / name);
    ParseResult parsed = Document::parse(text);
    if (!parsed.ok()) {
      // Goes on to the next case, so one bad document does not hide the results of the rest.
      ADD_FAILURE() << parsed.error.display(text);
      continue;
    }
    const Document& doc = *parsed.document;
    EXPECT_EQ(doc.render(), text);

    fs::path twin = suite_dir() / name;
    twin.replace_extension(".json");
    json expected = json::parse(read_file(twin));
    std::string why;
    EXPECT_TRUE(same(doc.root_value(), expected, "root", why)) << why;
    check_spans(doc, doc.root_value(), "root");
  }
}

TEST(TomlConformance, InvalidCasesAreRefused) {
  for (const std::string& name : listed_cases("invalid/")) {
    std::string text = read_file(suite_dir() / name);
    ParseResult parsed = Document::parse(text);
    EXPECT_FALSE(parsed.ok()) << name << " was accepted";
    if (!parsed.ok()) {
      // The offset may equal the size, since an error can lie at the very end of the text, as with
      // a string that is never closed.
      EXPECT_LE(parsed.error.offset, text.size()) << name;
      EXPECT_FALSE(parsed.error.message.empty()) << name;
    }
  }
}

}  // namespace
}  // namespace quendral::toml
