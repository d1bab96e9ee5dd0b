#include "app/commands/mouse.h"

#include <gtest/gtest.h>

#include "app/shell/app.h"
#include "app/dialogs/message.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"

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

}  // namespace
}  // namespace quendral
