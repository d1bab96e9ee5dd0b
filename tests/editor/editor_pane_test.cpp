#include "app/editor/editor_pane.h"

#include <gtest/gtest.h>

#include "app/editor/editor.h"
#include "app/editor/editor_screen.h"
#include "app/shell/app.h"
#include "app/shell/screens.h"
#include "app/term/screen.h"
#include "app/ui/frame.h"
#include "app/ui/theme_style.h"
#include "core/config/theme.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/ui/dialog_test_support.h"
#include "tests/ui/tiny_screens.h"

namespace quendral {
namespace {

class EditorPaneTest : public ::testing::Test {
 protected:
  Editor open(const std::string& text, const std::string& name = "e.txt") {
    testing::write_file(dir / name, text);
    Result<Editor> e = open_editor(dir / name);
    if (!e) throw std::runtime_error(e.error().debug_text());
    return std::move(e).value();
  }
  std::optional<term::Position> draw(Editor& e, term::Buffer& b) { return draw_editor(b, b.area(), theme, e); }
  testing::ScratchDir dir;
  Theme theme;
};

TEST_F(EditorPaneTest, GutterSelectionAndCursor) {
  std::string nine;
  for (int i = 1; i <= 8; ++i) nine += "l" + std::to_string(i) + "\n";  // and an empty ninth line
  Editor e = open(nine);
  e.buffer.move_right(false);
  e.buffer.move_lines(2, true);  // from line 1 column 1 to line 3 column 1
  term::Buffer b(term::Rect{0, 0, 40, 14});
  const std::optional<term::Position> cursor = draw(e, b);
  EXPECT_TRUE(b.row_text(1).starts_with("║ 1 l1"));  // a 3-column gutter for 9 lines
  const term::Color selected = *theme_style(theme.cursor).bg;
  EXPECT_EQ(b.at(5, 1).bg, selected);  // "1" of l1
  EXPECT_EQ(b.at(6, 1).bg, selected);  // the selected blank after the line
  EXPECT_EQ(b.at(4, 3).bg, selected);  // "l" of l3
  EXPECT_NE(b.at(5, 3).bg, selected);  // the selection ends before the cursor
  ASSERT_TRUE(cursor);
  EXPECT_EQ(*cursor, (term::Position{5, 3}));

  e.question = EditorQuestion::ChangedOnDisk;
  EXPECT_FALSE(draw(e, b));
}

TEST_F(EditorPaneTest, TenLinesMakeAFourColumnGutterAndWideCharactersTwoCells) {
  std::string ten;
  for (int i = 1; i <= 9; ++i) ten += "\n";
  ten += "中\tx";
  Editor e = open(ten);
  e.buffer.go_to_line(10);
  e.buffer.move_to_line_end(false);
  term::Buffer b(term::Rect{0, 0, 40, 16});
  const std::optional<term::Position> cursor = draw(e, b);
  EXPECT_TRUE(b.row_text(10).starts_with("║ 10 中  x"));
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->x, 1 + 4 + 5);
  EXPECT_EQ(editor_status_text(e), "Line 10, column 6");
}

// At 80 by 24 the questions and the key hints keep their answer keys in
// sight: a long question takes two rows, a longer name is shortened in its
// middle, and the hints take the rows they need.
TEST_F(EditorPaneTest, QuestionsAndHintsKeepTheirKeysInSight) {
  // The rows inside the frame, joined as the words were before they were
  // wrapped.
  auto rows_text = [](const term::Buffer& b, std::uint16_t from, std::uint16_t to) {
    std::string out;
    for (std::uint16_t y = from; y < to; ++y) {
      std::string row = b.row_text(y);
      for (const std::string_view edge : {"║", "╚", "╝", "═"})
        for (std::size_t at; (at = row.find(edge)) != std::string::npos;) row.erase(at, edge.size());
      while (!row.empty() && row.back() == ' ') row.pop_back();
      while (!row.empty() && row.front() == ' ') row.erase(0, 1);
      if (!row.empty()) out += (out.empty() ? "" : " ") + row;
    }
    return out;
  };
  const std::string long_name = "a rather long file name for testing the prompt width.txt";
  const std::string longer_name = std::string(150, 'n') + ".txt";
  for (const std::string& name : {std::string("sel.txt"), long_name, longer_name}) {
    SCOPED_TRACE(name);
    Editor e = open("text\n", name);
    term::Buffer b(term::Rect{0, 0, 80, 24});
    draw(e, b);
    const std::string idle = rows_text(b, 18, 24);
    EXPECT_NE(idle.find("Ctrl+G go to line · Esc close"), std::string::npos) << idle;

    for (const EditorQuestion question : {EditorQuestion::SaveBeforeClosing, EditorQuestion::ChangedOnDisk}) {
      e.question = question;
      draw(e, b);
      const std::string bottom = rows_text(b, 16, 24);
      EXPECT_NE(bottom.find(question == EditorQuestion::SaveBeforeClosing ? "y save" : "o save over it"),
                std::string::npos)
          << bottom;
      EXPECT_NE(bottom.find(question == EditorQuestion::SaveBeforeClosing ? "Esc back to editing" : "Esc back"),
                std::string::npos)
          << bottom;
      EXPECT_NE(bottom.find("Esc close"), std::string::npos) << bottom;
      EXPECT_EQ(bottom.find(longer_name), std::string::npos);  // shortened
    }
  }
}

// F4 on a long file in a terminal made smaller and smaller: the line
// numbers and the text stay inside the frame, cut where they do not fit,
// and the cursor with them.
TEST_F(EditorPaneTest, NothingIsDrawnOverTheFrameAtAnySize) {
  std::string text;
  for (int i = 1; i <= 5000; ++i) text += "line " + std::to_string(i) + "\n";
  testing::write_file(dir / "long.txt", text);
  App app;
  ASSERT_TRUE(open_editor_screen(app, dir / "long.txt"));
  testing_support::expect_whole_frames_at_tiny_sizes(app);
}

}  // namespace
}  // namespace quendral
