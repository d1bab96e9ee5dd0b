// Broken variants of the suite's valid documents: cut short at every byte, or
// with one byte replaced by a character that often matters to the reader.
// Reading must never go past the text, and any document it accepts must
// still render unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/toml/document.h"
#include "tests/toml/suite_dir.h"

namespace quendral::toml {
namespace {

namespace fs = std::filesystem;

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
  std::ifstream list(suite_dir() / "files-toml-1.0.0");
  std::string name;
  int files = 0;
  while (std::getline(list, name)) {
    if (name.rfind("valid/", 0) != 0 || !name.ends_with(".toml")) continue;
    std::ifstream in(suite_dir() / name, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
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
