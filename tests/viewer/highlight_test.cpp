#include "app/viewer/highlight.h"

#include <gtest/gtest.h>

#include "app/viewer/syntax_set.h"

namespace quendral {
namespace {

TEST(RoleOfScopeTest, TheLongestPrefixDecides) {
  struct Case {
    const char* scope;
    std::optional<std::string_view> role;
  };
  const Case cases[] = {
      {"keyword.operator.word", "symlink"},
      {"keyword.operator.arithmetic.c", std::nullopt},
      {"keyword.control", "symlink"},
      {"keyword.control.import", "git_renamed"},
      {"constant.numeric.integer", "search_hit"},
      {"constant.other", "search_hit"},
      {"constant.character.escape", "git_added"},
      {"comment.line", "hidden"},
      {"commentary", std::nullopt},  // a prefix counts only up to a dot
      {"punctuation.definition.string", std::nullopt},
      {"entity.name.type.class", "git_modified"},
      {"variable", std::nullopt},
  };
  StyleCache cache;
  for (const Case& c : cases) EXPECT_EQ(role_of_scope(c.scope, cache), c.role) << c.scope;
  EXPECT_EQ(cache.size(), std::size(cases));
  EXPECT_EQ(role_of_scope("comment.line", cache), "hidden");
}

// A joined line and the roles of its pieces.
std::string roles_of(const StyledLine& line) {
  std::string out;
  for (const StyledSegment& s : line) out += "[" + std::string(s.role.value_or("-")) + ":" + s.text + "]";
  return out;
}

class SyntaxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    python = syntax_for_file_name("x.py");
    if (!python) GTEST_FAIL() << "the syntax module is not found beside the test program";
  }
  std::optional<Syntax> python;
};

TEST_F(SyntaxTest, APythonCommentIsHiddenAndTheStateCarriesOver) {
  HighlightCheckpoint state(*python);
  StyleCache cache;
  EXPECT_EQ(roles_of(highlight_line(state, "x = 1  # note", cache)), "[-:x = ][search_hit:1][-:  ][hidden:# note]");
  EXPECT_EQ(roles_of(highlight_line(state, "s = \"\"\"open", cache)), "[-:s = ][git_added:\"\"\"open]");
  // A line over 4,000 bytes is not parsed: one piece, and the state stays
  // inside the string that began above.
  StyledLine long_line = highlight_line(state, std::string(4'001, 'a'), cache);
  ASSERT_EQ(long_line.size(), 1u);
  EXPECT_FALSE(long_line[0].role);
  EXPECT_EQ(roles_of(highlight_line(state, "still\"\"\"", cache)), "[git_added:still\"\"\"]");
}

TEST_F(SyntaxTest, WindowsResumeFromCheckpointsEverySixtyFourLines) {
  std::vector<std::string> lines(10'000, "x = 1");
  lines[0] = "s = '''";  // a string that stays open to the end
  int read_lines = 0;
  LineReader read = [&](std::size_t from, std::size_t to, std::size_t) {
    to = std::min(to, lines.size());
    read_lines += static_cast<int>(to > from ? to - from : 0);
    return from < to ? std::vector<std::string>(lines.begin() + from, lines.begin() + to) : std::vector<std::string>();
  };
  Highlighting h(python);
  ASSERT_EQ(h.checkpoints.size(), 1u);
  for (std::size_t top = 0; top <= 150; top += 30) highlight_window(h, top, 30, read);
  EXPECT_EQ(h.checkpoints.size(), 3u);  // lines 0, 64 and 128
  std::vector<StyledLine> shown = highlight_window(h, 140, 2, read);
  EXPECT_EQ(shown[0][0].role, "git_added");

  // Far past the last checkpoint: a fresh start 64 lines above the window,
  // no checkpoints, and the string that began at line 0 is not known there.
  read_lines = 0;
  shown = highlight_window(h, 9'000, 5, read);
  EXPECT_EQ(h.checkpoints.size(), 3u);
  EXPECT_EQ(read_lines, 64 + 5);
  EXPECT_EQ(shown[0][1].role, "search_hit");

  h.forget_from_line(70);
  EXPECT_EQ(h.checkpoints.size(), 2u);
}

}  // namespace
}  // namespace quendral
