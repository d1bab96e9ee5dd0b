// Broken variants of the suite's valid documents: cut short at every byte, or
// with one byte replaced by a character that often matters to the reader.
// Reading must never go past the text, and any document it accepts must
// still render unchanged.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quendral::toml
