/*
 * Draws the permissions dialog into a memory buffer and compares the text of single screen rows in
 * several states: fields alone, a running job, a plan, a message. A test sets up the fixture's
 * dialog, calls draw and reads rows by number, so a changed layout moves the rows expected here.
 */
#include "app/attributes/attributes_dialog.h"

#include <gtest/gtest.h>

#include "app/ui/theme_style.h"

namespace quendral {
namespace {

// The text of one screen row, trailing spaces removed.
std::string row(const term::Buffer& buffer, uint16_t y) {
  std::string text = buffer.row_text(y);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The total is separate from the number of listed items, so a plan can count more changes than it
// lists. The modes 0644 and 0600 show as rw-r--r-- and rw-------.
AttrsPlan plan_with(std::uint64_t total, std::size_t listed, std::vector<std::string> left_out, bool stopped) {
  AttrsPlan plan;
  for (std::size_t i = 0; i < listed; ++i) {
    AttrsPlanItem item;
    item.path = "/w/f" + std::to_string(i);
    item.before.perm = 0644;
    item.after.perm = 0600;
    plan.items.push_back(item);
  }
  plan.total = total;
  for (std::string& line : left_out) plan.left_out.push_back(Message::as_is(std::move(line)));
  plan.stopped_early = stopped;
  return plan;
}

class AttrsDialogDraw : public ::testing::Test {
 protected:
  // Each call uses a new buffer but the same dialog, which drawing can change: a scroll set too
  // far is corrected in place.
  term::Buffer draw(uint16_t width = 80, uint16_t height = 14) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    draw_attrs_dialog(buffer, term::Rect{0, 0, width, height}, theme, dialog);
    return buffer;
  }
  Theme theme;
  AttrsDialog dialog{.title = "Permissions and dates of x", .items = {}, .folder = "/w", .mode = {}, .date = {},
                     .plan = std::nullopt, .job = std::nullopt, .message = std::nullopt};
};

TEST_F(AttrsDialogDraw, FieldsOnlyShowTheAboutTextAndFieldHints) {
  dialog.mode = "u+x";
  term::Buffer b = draw();
  EXPECT_TRUE(contains(row(b, 0), "Permissions and dates of x"));
  EXPECT_TRUE(contains(row(b, 1), "Permissions: u+x▏"));
  EXPECT_TRUE(contains(row(b, 2), "Date:"));
  // The cursor belongs to the field with the focus, which starts on the permissions.
  EXPECT_FALSE(contains(row(b, 2), "▏"));
  EXPECT_TRUE(contains(row(b, 3), "[ ] Access time too   [ ] Into folders, all the way down"));
  EXPECT_TRUE(contains(row(b, 4), "Permissions as chmod takes them"));
  EXPECT_TRUE(contains(row(b, 12), "Tab next field · Space ticks a box · Enter plan · Esc close"));
}

TEST_F(AttrsDialogDraw, RunningJobHidesTheCursorAndNamesEsc) {
  auto counter = std::make_shared<std::atomic<std::uint64_t>>(3);
  dialog.job = AttrsRunning{StopFlag{}, counter, false};
  term::Buffer b = draw();
  EXPECT_FALSE(contains(row(b, 1), "▏"));
  EXPECT_TRUE(contains(row(b, 4), "Looking: 3 files · Esc stops"));
  EXPECT_TRUE(contains(row(b, 12), "Esc stops"));
  // The job stays set after the request, so the row keeps its count and shows "stopping…" where
  // the Esc hint was.
  dialog.job->stop.request();
  dialog.job->writing = true;
  b = draw();
  EXPECT_TRUE(contains(row(b, 4), "Changing: 3 files · stopping…"));
}

TEST_F(AttrsDialogDraw, PlanSummaryListAndScroll) {
  dialog.plan = plan_with(3, 2, {"/w/a: left", "/w/b: left"}, true);
  term::Buffer b = draw();
  EXPECT_TRUE(contains(row(b, 4), "3 items change · 2 left out · stopped: only what was looked at until then"));
  EXPECT_TRUE(contains(row(b, 6), "f0   rw-r--r-- → rw-------"));
  EXPECT_TRUE(contains(row(b, 8), "… and 1 more"));
  EXPECT_TRUE(contains(row(b, 9), "/w/a: left"));
  EXPECT_TRUE(contains(row(b, 12), "Enter Change 3 items · Tab the fields · Esc close"));

  dialog.scroll = 99;
  b = draw();
  // The list has five lines: two items, "… and 1 more" and two left out. Scroll therefore ends at
  // 4, which puts the last line on row 6, the top of the list.
  EXPECT_EQ(dialog.scroll, 4u);
  EXPECT_TRUE(contains(row(b, 6), "/w/b: left"));
}

TEST_F(AttrsDialogDraw, EmptyPlanWithMessageKeepsFieldHints) {
  // With no change to confirm, the footer keeps the field hints instead of offering Enter to
  // change items.
  dialog.plan = plan_with(0, 0, {}, false);
  dialog.message = "Nothing would change.";
  term::Buffer b = draw();
  EXPECT_TRUE(contains(row(b, 4), "Nothing would change."));
  EXPECT_TRUE(contains(row(b, 12), "Tab next field"));
}

TEST_F(AttrsDialogDraw, LongFieldShowsItsEnd) {
  // These 103 characters cannot fit in 80 columns, so the start is cut and the end, where the
  // cursor sits, stays visible.
  dialog.date = std::string(100, 'd') + "END";
  dialog.focus = 1;
  term::Buffer b = draw();
  EXPECT_TRUE(contains(row(b, 2), "…"));
  EXPECT_TRUE(contains(row(b, 2), "END▏"));
}

}  // namespace
}  // namespace quendral
