#include "core/platform/work_file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/utf8.h"
#include "core/platform/atomic_write.h"

namespace quendral {
namespace {

// Names that fit are kept; longer ones are cut in their stem, marked, keep
// an extension of a kind and never end up with a broken character. With
// the temporary ending of an atomic write every result still fits a folder.
TEST(WorkFileName, ShortensANameThatWouldNotFitAndKeepsItsKind) {
  std::string accents;  // two bytes a character
  for (int i = 0; i < 120; ++i) accents += "\xC3\xA9";
  const struct {
    std::string name;
    std::string starts, ends;
  } cases[] = {
      {"report.xlsx", "report.xlsx.txt", "report.xlsx.txt"},
      {std::string(215, 'a'), std::string(215, 'a') + ".txt", ".txt"},
      {std::string(250, 'p') + ".tiff", "ppp", "p\u2026.tiff.txt"},
      {std::string(255, 'n'), "nnn", "n\u2026.txt"},
      {"a." + std::string(252, 'x'), "a.xxx", "x\u2026.txt"},  // no kind's extension
      {"xx" + accents + ".md", "xx", "\u2026.md.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = work_file_name(c.name, ".txt");
    EXPECT_TRUE(name.starts_with(c.starts)) << name;
    EXPECT_TRUE(name.ends_with(c.ends)) << name;
    EXPECT_EQ(to_valid_utf8(name), name);
    EXPECT_LE(next_atomic_temp_path(name).filename().native().size(), LONGEST_FILE_NAME);
  }
}

}  // namespace
}  // namespace quendral
