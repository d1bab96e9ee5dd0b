// Broken variants of the suite's valid documents: cut short at every byte, or
// with one byte replaced by a character that often matters to the reader.
// Reading must never go past the text, and any document it accepts must
// still render unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/toml/document.h"
#include "tests/support/file_io.h"
#include "tests/toml/suite_dir.h"

namespace quendral::toml {
namespace {

namespace fs = std::filesystem;

using testing::listed_cases;
using testing::suite_dir;

void check(const std::string& text) {
  ParseResult r = Document::parse(text);
  if (r.ok()) {
    ASSERT_EQ(r.document->render(), text);
  } else {
    ASSERT_LE(r.error.offset, text.size());
    ASSERT_GE(r.error.line, 1u);
    ASSERT_FALSE(r.error.display(text).empty());
  }
}

TEST(TomlRobustness, BrokenDocumentsAreRefusedCleanly) {
  int files = 0;
  for (const std::string& name : listed_cases("valid/")) {
    const std::string text = quendral::testing::read_file(suite_dir() / name);
    ++files;
    SCOPED_TRACE(name);
    for (std::size_t cut = 0; cut < text.size(); ++cut) check(text.substr(0, cut));
    static const char kSwaps[] = {'"', '\'', '[', ']', '{', '}', '=', '.', ',', '\n', '\r', '\\', '\0', '#'};
    for (std::size_t at = 0; at < text.size(); at += 3) {
      std::string changed = text;
      changed[at] = kSwaps[at % sizeof kSwaps];
      check(changed);
    }
  }
  EXPECT_GT(files, 100);
}

std::string dotted(std::size_t parts) {
  std::string out = "k";
  for (std::size_t i = 1; i < parts; ++i) out += ".k";
  return out;
}

std::size_t tree_depth(const Value& value) {
  std::size_t below = 0;
  if (const Table* table = value.as_table())
    for (const Entry& e : table->entries) below = std::max(below, 1 + tree_depth(e.value));
  if (const Array* array = value.as_array())
    for (const Value& item : array->items) below = std::max(below, 1 + tree_depth(item));
  return below;
}

// However the levels are made (headers, dotted keys, arrays of tables,
// arrays, inline tables, or all of them at once), the tree stops at one
// depth: 200 levels read, 201 are refused with the line that went too deep.
TEST(TomlRobustness, TheTreeHasOneDepthLimit) {
  struct Case {
    const char* name;
    std::string at_limit;  // 200 levels
    std::string past;      // 201 levels
  } cases[] = {
      {"dotted key", dotted(200) + " = 1\n", dotted(201) + " = 1\n"},
      {"header", "[" + dotted(199) + "]\nx = 1\n", "[" + dotted(200) + "]\nx = 1\n"},
      {"array of tables", "[[" + dotted(199) + "]]\n", "[[" + dotted(200) + "]]\n"},
      {"arrays", "x = " + std::string(200, '[') + std::string(200, ']') + "\n",
       "x = " + std::string(201, '[') + std::string(201, ']') + "\n"},
      {"header, key and value", "[" + dotted(100) + "]\n" + dotted(50) + " = {" + dotted(49) + " = [1]}\n",
       "[" + dotted(100) + "]\n" + dotted(50) + " = {" + dotted(50) + " = [1]}\n"},
      {"key below a header", "[" + dotted(150) + "]\n" + dotted(50) + " = 1\n",
       "[" + dotted(150) + "]\n" + dotted(51) + " = 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParseResult ok = Document::parse(c.at_limit);
    ASSERT_TRUE(ok.ok()) << ok.error.message;
    EXPECT_EQ(tree_depth(ok.document->root_value()), 200u);
    ParseResult refused = Document::parse("a = 1\n" + c.past);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error.message.find("too deeply"), std::string::npos) << refused.error.message;
    EXPECT_GE(refused.error.line, 2u);
  }
  // A key of a hundred thousand parts is refused, not followed down.
  ParseResult huge = Document::parse(dotted(100'000) + " = 1\n");
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error.line, 1u);
}

}  // namespace
}  // namespace quendral::toml
