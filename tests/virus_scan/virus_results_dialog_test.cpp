/*
 * Checks how the list of virus findings is sized and drawn, using made-up results and no scanner.
 * The layout test feeds long, short and cramped cases to virus_results_layout. The drawing test
 * renders into a buffer, then calls the same layout function to work out which screen rows to
 * read, so drawing and layout must agree.
 */
#include "app/virus_scan/virus_results_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/app.h"
#include "tests/ui/dialog_test_support.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"

namespace quendral {
namespace {

// Keeps found and choices the same length, one choice per file; names count from 1, so index 39
// holds file40.
VirusResultsView view_with(std::size_t files) {
  VirusResultsView v;
  v.files_scanned = 1234;
  for (std::size_t i = 1; i <= files; ++i) {
    v.found.push_back({"/data/scan/file" + std::to_string(i), "Eicar-Test", std::nullopt});
    v.choices.push_back(2);
  }
  return v;
}

TEST(VirusResultsLayout, ListTakesWhatTheScreenLeaves) {
  VirusResultsView many = view_with(50);
  auto layout = virus_results_layout(term::Rect{0, 0, 120, 40}, many);
  ASSERT_GT(layout.heading_lines, 0u);
  EXPECT_EQ(layout.report_lines, 0u);
  EXPECT_EQ(layout.list_rows, 40 - layout.heading_lines - 8);
  // With list_rows at 40 - heading - 8, this height comes to 37, leaving three screen rows
  // uncovered.
  EXPECT_EQ(layout.area.height, layout.heading_lines + layout.list_rows + 5);
  EXPECT_EQ(layout.area.width, 100);

  auto two = virus_results_layout(term::Rect{0, 0, 120, 40}, view_with(2));
  EXPECT_EQ(two.list_rows, 2u);
  EXPECT_EQ(two.area.height, two.heading_lines + 2 + 5);

  auto tiny = virus_results_layout(term::Rect{0, 0, 120, 6}, view_with(3));
  EXPECT_EQ(tiny.list_rows, 1u);
  EXPECT_EQ(tiny.area.height, 6);
}

TEST(VirusResultsDialog, RowsShowChoicePathsAndScroll) {
  App app;
  app.panels().active_panel().path = "/data";
  VirusResultsView v = view_with(40);
  // One path covers two cases: outside the panel's folder it stays absolute, and its line break
  // must be drawn as a question mark.
  v.found[39].path = "/elsewhere/bad\nname";
  v.choices[39] = 1;
  v.selected = 39;
  v.quarantine_dir = "/home/u/.local/share/quendral/quarantine";
  term::Buffer buf(term::Rect{0, 0, 100, 40});
  draw_virus_results(buf, app.looks().theme, buf.area(), app, v);
  auto rect = testing_support::frame_rect(buf);
  ASSERT_TRUE(rect);
  auto layout = virus_results_layout(buf.area(), v);
  std::uint16_t list_top = rect->y + 1 + static_cast<std::uint16_t>(layout.heading_lines) + 1;
  std::uint16_t last = list_top + static_cast<std::uint16_t>(layout.list_rows) - 1;
  // The selected last entry sits on the bottom row, so with 20 rows the top one would show file21.
  std::size_t first_shown = 40 - layout.list_rows + 1;
  // The trailing space keeps file2 from matching file21.
  EXPECT_NE(buf.row_text(list_top).find("Quarantine Eicar-Test · scan/file" + std::to_string(first_shown) + " "),
            std::string::npos);
  EXPECT_NE(buf.row_text(last).find("Bin        Eicar-Test · /elsewhere/bad?name"), std::string::npos);
  EXPECT_NE(buf.row_text(rect->y + rect->height - 2).find("Enter Do it · Esc Close"), std::string::npos);
  std::string heading;
  for (std::uint16_t y = rect->y + 1; y < list_top; ++y) heading += buf.row_text(y);
  EXPECT_NE(heading.find("1234"), std::string::npos);
  EXPECT_NE(heading.find("Quarantine folder:"), std::string::npos);
}

}  // namespace
}  // namespace quendral
