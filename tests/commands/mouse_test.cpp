#include "app/commands/mouse.h"

#include <gtest/gtest.h>

#include <string>

#include "app/commands/dialog_keys.h"
#include "app/commands/key_entry.h"
#include "app/compare/compare_view.h"
#include "app/editor/editor_screen.h"
#include "app/shell/app.h"
#include "app/dialogs/message.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/term/input_decoder.h"
#include "app/ui/frame.h"
#include "app/viewer/viewer.h"
#include "app/viewer/viewer_screen.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Two panels side by side: the left one at columns 0-39, the right one at
// 40-79, rows 0-19; entries start on row 2.
App two_panels(std::size_t left_entries = 5, std::size_t right_entries = 5) {
  App app;
  app.panels().areas = {term::Rect{0, 0, 40, 20}, term::Rect{40, 0, 40, 20}};
  std::size_t counts[2] = {left_entries, right_entries};
  for (unsigned side = 0; side < 2; ++side) {
    Panel& p = app.panels()[side];
    p.path = side == 0 ? "/left" : "/right";
    for (std::size_t i = 0; i < counts[side]; ++i) {
      PanelEntry e;
      e.name = "e" + std::to_string(i);
      e.place = p.path.string() + "/" + e.name.str();
      e.size = 10 * (i + 1);
      p.entries.push_back(e);
    }
    p.shown_rows = 18;
  }
  return app;
}

term::MouseEvent press(term::MouseButton button, std::uint16_t column, std::uint16_t row) {
  return term::MouseEvent{term::MouseKind::Down, button, column, row, {}};
}

TEST(PanelHit, RowsAndScrolling) {
  App app = two_panels(5, 2);
  app.panels()[0].first_shown = 2;
  struct Case {
    std::uint16_t column, row;
    std::optional<unsigned> side;
    std::optional<std::size_t> entry;
  } cases[] = {
      {0, 0, 0u, std::nullopt},    // the panel's title rows
      {0, 1, 0u, std::nullopt},
      {5, 2, 0u, 2u},              // first shown entry
      {39, 4, 0u, 4u},
      {5, 5, 0u, std::nullopt},    // below the last entry
      {40, 3, 1u, 1u},
      {41, 4, 1u, std::nullopt},
      {80, 3, std::nullopt, std::nullopt},
      {10, 20, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<PanelHit> hit = panel_hit(app, c.column, c.row);
    ASSERT_EQ(hit.has_value(), c.side.has_value()) << c.column << "," << c.row;
    if (!hit) continue;
    EXPECT_EQ(hit->side, *c.side);
    EXPECT_EQ(hit->entry, c.entry) << c.column << "," << c.row;
  }
  // Areas at the edge of the 16-bit range do not wrap around.
  app.panels().areas[1] = term::Rect{65530, 0, 100, 20};
  EXPECT_TRUE(panel_hit(app, 65534, 3).has_value());
}

TEST(MouseClicks, DoubleClickTiming) {
  const Clock::time_point t0{std::chrono::seconds(100)};
  std::optional<LastClick> last = LastClick{t0, 5, 3};
  EXPECT_TRUE(is_double_click(last, t0 + 399ms, 5, 3));
  EXPECT_TRUE(is_double_click(last, t0 + 399'999'999ns, 5, 3));
  EXPECT_FALSE(is_double_click(last, t0 + 400ms, 5, 3));
  EXPECT_FALSE(is_double_click(last, t0 + 10ms, 5, 4));
  EXPECT_FALSE(is_double_click(last, t0 + 10ms, 6, 3));
  EXPECT_FALSE(is_double_click(last, t0 - 1ms, 5, 3));
  EXPECT_FALSE(is_double_click(std::nullopt, t0, 5, 3));
}

TEST(MouseClicks, PressActivatesMovesAndThirdPressStartsAgain) {
  App app = two_panels();
  const Clock::time_point t0{std::chrono::seconds(100)};
  handle_mouse_event(app, press(term::MouseButton::Left, 45, 4), t0);
  EXPECT_EQ(app.panels().active, 1u);
  EXPECT_EQ(app.panels()[1].cursor, 2u);
  ASSERT_TRUE(app.input().last_click.has_value());
  // Second press on the same cell: a double click, which clears the record.
  handle_mouse_event(app, press(term::MouseButton::Left, 45, 4), t0 + 100ms);
  EXPECT_FALSE(app.input().last_click.has_value());
  // A third press right after starts a new count.
  handle_mouse_event(app, press(term::MouseButton::Left, 45, 4), t0 + 150ms);
  EXPECT_TRUE(app.input().last_click.has_value());
  // A press below the entries only activates the panel.
  handle_mouse_event(app, press(term::MouseButton::Left, 3, 15), t0 + 1s);
  EXPECT_EQ(app.panels().active, 0u);
  EXPECT_EQ(app.panels()[0].cursor, 0u);
}

TEST(MouseClicks, RightPressMarksUnlessTheSettingSaysMenu) {
  App app = two_panels();
  app.looks().config.right_click = "Menu";  // only the exact text opens the menu
  handle_mouse_event(app, press(term::MouseButton::Right, 42, 3), Clock::now());
  EXPECT_EQ(app.panels().active, 1u);
  EXPECT_EQ(app.panels()[1].cursor, 0u);  // the cursor stays
  EXPECT_TRUE(app.panels()[1].marks.count("/right/e1"));
  EXPECT_EQ(app.panels()[1].marked_size, 20u);
  handle_mouse_event(app, press(term::MouseButton::Right, 42, 3), Clock::now());
  EXPECT_TRUE(app.panels()[1].marks.empty());
  EXPECT_EQ(app.panels()[1].marked_size, 0u);
}

TEST(MouseWheel, MovesThreeRowsWithinTheEntries) {
  App app = two_panels(2, 10);
  auto wheel = [&](term::MouseKind kind, std::uint16_t column) {
    handle_mouse_event(app, term::MouseEvent{kind, term::MouseButton::None, column, 0, {}}, Clock::now());
  };
  wheel(term::MouseKind::ScrollDown, 1);
  EXPECT_EQ(app.panels()[0].cursor, 1u);  // never beyond the last entry
  wheel(term::MouseKind::ScrollDown, 50);
  wheel(term::MouseKind::ScrollDown, 50);
  EXPECT_EQ(app.panels()[1].cursor, 6u);
  wheel(term::MouseKind::ScrollUp, 50);
  EXPECT_EQ(app.panels()[1].cursor, 3u);
  EXPECT_EQ(app.panels().active, 0u);  // the wheel does not change the active panel
  // With a dialog open the mouse does nothing.
  app.screens().modal.emplace(message_dialog("t", "x"));
  wheel(term::MouseKind::ScrollUp, 50);
  EXPECT_EQ(app.panels()[1].cursor, 3u);
}

// The wheel over the views that scroll, as a person turns it: a file opened
// with F3, F4 or Shift+F2 on an 80x24 terminal, the frame drawn after each
// event, and the wheel's bytes as the terminal sends them (button 65 down,
// 64 up, over the middle of the screen).
class ViewWheelTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.unset("VISUAL").unset("EDITOR");
    app.looks().key_map = build_key_map(default_key_table()).value();
  }

  // Numbered lines "line 1" … "line `count`", with `changed` (when given) in
  // place of line `at`.
  static std::string numbered(int count, int at = 0, const std::string& changed = {}) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += (i == at ? changed : "line " + std::to_string(i)) + "\n";
    return out;
  }
  // `name` in the left folder under the cursor, then `key`, until `Screen` stands.
  template <class Screen>
  Screen* open_with(const std::string& name, const std::string& text, const std::string& key) {
    testing::write_file(root / "left" / name, text);
    app.panels()[0].entries = {file(root / "left", name, text.size())};
    app.panels()[0].cursor = 0;
    press(key);
    if (!pump_until([&] { return app.screens().modal && app.screens().modal->is<Screen>(); })) return nullptr;
    return app.screens().modal->as<Screen>();
  }
  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    handle_key_event(app, *chord);
  }
  void type(const std::string& text) {
    for (const char c : text) route_dialog_key(app, KeyChord{ChordKey::ch(static_cast<unsigned char>(c))});
  }
  // The wheel turned `times` notches, each event followed by a frame.
  void turn(bool down, int times) {
    for (int i = 0; i < times; ++i) send(notch(down));
  }
  // The wheel spun fast: the notches come in one read, and one frame follows them all.
  void spin(bool down, int times) {
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += notch(down);
    send(bytes);
  }
  static std::string notch(bool down) { return down ? "\x1b[<65;40;12M" : "\x1b[<64;40;12M"; }
  void send(const std::string& bytes) {
    for (const term::Event& event : decoder.feed(bytes)) {
      const auto* mouse = std::get_if<term::MouseEvent>(&event);
      ASSERT_NE(mouse, nullptr);
      handle_mouse_event(app, *mouse, std::chrono::steady_clock::now());
    }
    frame();
  }
  // The frame at 80x24, one row a line.
  std::string frame() {
    term::Buffer buffer(term::Rect{0, 0, 80, 24});
    term::Frame f(buffer, buffer.area());
    draw_screen(f, app);
    std::string all;
    for (std::uint16_t y = 0; y < 24; ++y) all += buffer.row_text(y) + "\n";
    return all;
  }

  testing::ScopedEnv env;
  term::InputDecoder decoder;
};

TEST_F(ViewWheelTest, TheViewersFirstLineMovesByThreeWithinTheFile) {
  auto* screen = open_with<modal::ViewerScreen>("long.txt", numbered(5000), "F3");
  ASSERT_NE(screen, nullptr) << app.input().status_line.value_or("");
  const Viewer& viewer = screen->viewer;
  ASSERT_TRUE(pump_until([&] { return viewer_line_count(viewer).second; }));
  frame();
  turn(true, 3);
  EXPECT_EQ(viewer.top, 9u);
  EXPECT_NE(frame().find(" 10 line 10 "), std::string::npos) << frame();
  turn(false, 2);
  EXPECT_EQ(viewer.top, 3u);
  turn(false, 2);
  EXPECT_EQ(viewer.top, 0u);  // never above the first line
  // Near the end the wheel stops on the last line.
  type("g4998");
  press("Enter");
  ASSERT_EQ(viewer.top, 4997u);
  turn(true, 2);
  EXPECT_EQ(viewer.top, 4999u);
  turn(false, 1);
  EXPECT_EQ(viewer.top, 4996u);
  // Presses of the buttons do nothing in the view, nor to the panels behind it.
  const std::size_t panel_cursor = app.panels()[0].cursor;
  send("\x1b[<0;40;12M\x1b[<2;10;5M\x1b[<66;40;12M");
  EXPECT_EQ(viewer.top, 4996u);
  EXPECT_EQ(app.screens().modal->as<modal::ViewerScreen>(), screen);
  EXPECT_EQ(app.panels()[0].cursor, panel_cursor);
  EXPECT_TRUE(app.panels()[0].marks.empty());
}

// The editor's first line moves with the wheel, and the cursor is pulled
// along into the lines shown: the frame then keeps them.
TEST_F(ViewWheelTest, TheEditorScrollsAndPullsTheCursorIntoView) {
  auto* screen = open_with<modal::EditorScreen>("notes.txt", numbered(200), "F4");
  ASSERT_NE(screen, nullptr) << app.input().status_line.value_or("");
  const Editor& editor = screen->editor;
  frame();
  const std::size_t rows = editor.rows;
  ASSERT_GT(rows, 6u);
  ASSERT_LT(rows, 24u);
  turn(true, 2);
  EXPECT_EQ(editor.top, 6u);
  EXPECT_EQ(editor.buffer.cursor().line, 6u);  // from the first line to the first shown
  EXPECT_NE(frame().find("  7 line 7 "), std::string::npos) << frame();
  turn(false, 1);
  EXPECT_EQ(editor.top, 3u);
  EXPECT_EQ(editor.buffer.cursor().line, 6u);  // still shown: it stays
  turn(false, 3);
  EXPECT_EQ(editor.top, 0u);

  // From the last page up: the cursor on the last line comes to the last line shown.
  press("Ctrl+End");
  frame();
  const std::size_t count = editor.buffer.line_count();
  ASSERT_EQ(editor.top, count - rows);
  turn(false, 2);
  EXPECT_EQ(editor.top, count - rows - 6);
  EXPECT_EQ(editor.buffer.cursor().line, count - 7);
  // Spun down: the last line at most, the cursor with it, and the frame on
  // the last page.
  spin(true, 30);
  EXPECT_EQ(editor.buffer.cursor().line, count - 1);
  EXPECT_EQ(editor.top, count - rows);
  // At the last page a notch down leaves what shows as it is.
  turn(true, 1);
  EXPECT_EQ(editor.top, count - rows);
  EXPECT_NE(frame().find("line 200"), std::string::npos);
  EXPECT_FALSE(editor.buffer.modified());
}

TEST_F(ViewWheelTest, TheFileCompareScrollsByThreeRowsWithinItsRows) {
  testing::write_file(root / "right" / "b.txt", numbered(300, 150, "line one hundred and fifty"));
  app.panels()[1].entries = {file(root / "right", "b.txt")};
  app.panels()[1].cursor = 0;
  auto* view = open_with<FileCompareView>("a.txt", numbered(300), "Shift+F2");
  ASSERT_NE(view, nullptr) << app.input().status_line.value_or("");
  ASSERT_TRUE(pump_until([&] {
    frame();
    return compare_row_count(*view) > 0 && view->placed;
  }));
  const std::uint64_t rows = compare_row_count(*view);
  press("Home");
  frame();
  ASSERT_EQ(view->top, 0u);
  turn(true, 3);
  EXPECT_EQ(view->top, 9u);
  EXPECT_EQ(view->cursor, 9u);  // brought along, or the frame would scroll back to it
  EXPECT_NE(frame().find(" 10  line 10 "), std::string::npos) << frame();
  turn(false, 1);
  EXPECT_EQ(view->top, 6u);
  EXPECT_EQ(view->cursor, 9u);
  turn(false, 5);
  EXPECT_EQ(view->top, 0u);
  // At the end: the last row at most.
  press("End");
  frame();
  spin(true, 200);
  EXPECT_EQ(view->top, rows - 1);
  EXPECT_EQ(view->cursor, rows - 1);
  turn(false, 1);
  EXPECT_EQ(view->top, rows - 4);
}

}  // namespace
}  // namespace quendral
