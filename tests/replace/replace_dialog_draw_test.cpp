/*
 * Draws the replace dialog into an off-screen buffer and checks the text of its rows, with no keys
 * pressed and no files touched. Each test puts the dialog straight into the state it wants, first
 * a running job and then a finished plan, draws it and searches the rows for a part of the text.
 * Drawing also moves the dialog's scroll to follow the cursor, so a second draw starts from what
 * the first one left.
 */
#include <gtest/gtest.h>

#include "app/replace/replace_dialog.h"
#include "core/i18n/language.h"

namespace quendral {
namespace {

// The drawn dialog's rows, trailing spaces removed.
std::vector<std::string> drawn_replace_rows(ReplaceDialog& dialog, std::uint16_t height = 16) {
  // The plan test looks for a summary row 86 columns long, so a buffer much narrower than 90 would
  // cut it and fail that test.
  term::Buffer buffer(term::Rect{0, 0, 90, height});
  draw_replace_dialog(buffer, buffer.area(), Theme{}, dialog);
  std::vector<std::string> rows;
  for (std::uint16_t y = 0; y < height; ++y) {
    std::string text = buffer.row_text(y);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    rows.push_back(text);
  }
  return rows;
}

bool any_row_has(const std::vector<std::string>& rows, const std::string& part) {
  for (const std::string& r : rows)
    if (r.find(part) != std::string::npos) return true;
  return false;
}

class ReplaceDialogDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    dialog.title = "Find and replace in \"w\"";
    dialog.root = "/w";
  }
  ReplaceDialog dialog;
};

TEST_F(ReplaceDialogDraw, ARunningJobSaysHowFarItIs) {
  dialog.find = "foo";
  // The last two values are the total of files and whether the job is writing: 0 and false give
  // the "Looking" row, 3 and true the "Writing file" row further down.
  dialog.job = ReplaceRunning{StopFlag{}, std::make_shared<ReplaceProgress>(), 0, false};
  dialog.job->progress->files = 12;
  dialog.job->progress->changes = 1;
  auto rows = drawn_replace_rows(dialog);
  EXPECT_TRUE(any_row_has(rows, "Find:         foo"));
  EXPECT_FALSE(any_row_has(rows, "▏"));  // no text cursor while a job runs
  EXPECT_TRUE(any_row_has(rows, "Looking: 12 files, 1 change · Esc stops"));
  // Asking for a stop leaves the job in place, so its row is still drawn, now with the stopping
  // note.
  dialog.job->stop.request();
  EXPECT_TRUE(any_row_has(drawn_replace_rows(dialog), "· stopping…"));

  // Writing counts files from 1 and never past the total.
  dialog.job = ReplaceRunning{StopFlag{}, std::make_shared<ReplaceProgress>(), 3, true};
  for (std::uint64_t handled : {0u, 2u, 3u}) {
    dialog.job->progress->files = handled;
    // The progress counts files already handled, while the row names the one in hand: 0 gives 1, 2
    // gives 3, and 3 would give 4 but is held at 3.
    const std::string want = "Writing file " + std::to_string(std::min<std::uint64_t>(handled + 1, 3)) + " of 3";
    EXPECT_TRUE(any_row_has(drawn_replace_rows(dialog), want)) << want;
  }
}

TEST_F(ReplaceDialogDraw, APlanAtItsLimitAndTheListScrolledToTheCursor) {
  ReplacePlan plan;
  // Three file rows and nine changes of two lines each make 21 lines, more than the 16 rows drawn,
  // so the list has to scroll.
  for (int f = 0; f < 3; ++f) {
    PlannedFile file;
    file.path = "/w/f" + std::to_string(f);
    for (int c = 0; c < 3; ++c) file.changes.push_back(ReplaceChange{"a foo", "a bar", 7});
    plan.files.push_back(file);
  }
  plan.full = true;
  plan.not_text = 2;
  // One list for each file, in plan order: 3 + 2 + 0 ticks make the 5 changes, and the third file,
  // with none, is not counted among the 2 files.
  dialog.ticks = {{true, true, true}, {true, false, true}, {false, false, false}};
  dialog.rows = preview_rows(plan);
  dialog.plan = plan;
  dialog.focus = kFocusPreview;
  auto rows = drawn_replace_rows(dialog);
  EXPECT_TRUE(any_row_has(rows, "5 changes in 2 files ticked · 2 left out · stopped at 20000 changes: narrow the search"));
  EXPECT_TRUE(any_row_has(rows, "[x] f0 (3)"));
  EXPECT_TRUE(any_row_has(rows, "    [x]     7 − a foo"));
  EXPECT_TRUE(any_row_has(rows, "              + a bar"));
  EXPECT_TRUE(any_row_has(rows, "Enter Replace 5 in 2 files"));
  // The last row: the list scrolls so that the whole of it shows.
  dialog.cursor = dialog.rows.size() - 1;
  rows = drawn_replace_rows(dialog);
  EXPECT_TRUE(any_row_has(rows, "[-] f1 (3)") || any_row_has(rows, "[ ] f2 (3)"));
  EXPECT_FALSE(any_row_has(rows, "[x] f0 (3)"));
  EXPECT_GT(dialog.scroll, 0u);
}

}  // namespace
}  // namespace quendral
