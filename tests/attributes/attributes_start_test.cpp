#include "app/attributes/attributes_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/attributes/attributes_dialog.h"
#include "app/commands/key_entry.h"
#include "app/shell/jobs.h"
#include "app/shell/panel_listing.h"
#include "app/ui/modal_draw.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"

namespace quendral::testing_commands {
namespace {

using AttributesStartTest = CommandsTest;

TEST_F(AttributesStartTest, GoesIntoFoldersByDefaultOnlyWhenEveryItemIsAFolderItself) {
  const auto l = root / "left";
  PanelEntry link = dir(l, "link-to-a");
  link.is_link = true;
  struct Case {
    std::vector<PanelEntry> marked;
    bool recursive;
  } cases[] = {
      {{dir(l, "a"), dir(l, "b")}, true},
      {{dir(l, "a"), file(l, "f")}, false},
      {{dir(l, "a"), link}, false},  // a link to a folder is not gone into
      {{file(l, "f")}, false},
  };
  for (const Case& c : cases) {
    Panel& panel = app.panels()[0];
    panel.entries = {up(l)};
    panel.marks.clear();
    for (const PanelEntry& e : c.marked) {
      panel.entries.push_back(e);
      panel.marks.insert(e.path());
    }
    app.screens().modal.reset();
    start_attributes(app);
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Attrs>());
    const AttrsDialog& dialog = app.screens().modal->as<modal::Attrs>()->dialog;
    EXPECT_EQ(dialog.recursive, c.recursive) << c.marked.back().name;
    EXPECT_EQ(dialog.items.size(), c.marked.size());
  }
}

// A name with control characters, through Alt+M and a plan for 600: the
// title shows them as their pictures, as the rename prompt does, and the
// plan's name column is as wide as the name is drawn, so nothing of it is
// cut while there is room.
TEST_F(AttributesStartTest, ANameWithControlCharactersShowsWholeInTheTitleAndThePlan) {
  app.looks().key_map = build_key_map(default_key_table()).value();
  run_jobs_inline();
  const auto l = root / "left";
  const std::pair<std::string, std::string> names[] = {
      {"new\nline.txt", "new\u240Aline.txt"},
      {"odd\x01" "ctl\tname.txt", "odd\u2401ctl\u2409name.txt"},
  };
  for (const auto& [name, shown] : names) {
    SCOPED_TRACE(shown);
    touch(l / name);
    ::chmod((l / name).c_str(), 0644);
    app.screens().modal.reset();
    app.panels().active = 0;
    load_panel_listing(app, 0, name);
    ASSERT_EQ(app.panels()[0].current()->name.str(), name);

    handle_key_event(app, KeyChord{ChordKey::ch(U'm'), false, true});
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Attrs>());
    for (char32_t c : {U'6', U'0', U'0'}) handle_key_event(app, KeyChord{ChordKey::ch(c)});
    handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
    const AttrsDialog& dialog = app.screens().modal->as<modal::Attrs>()->dialog;
    ASSERT_TRUE(pump_until([&] { return dialog.plan.has_value(); }));

    term::Buffer buffer(term::Rect{0, 0, 156, 24});
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    EXPECT_NE(buffer.row_text(0).find("Permissions and dates of " + shown), std::string::npos) << buffer.row_text(0);
    bool listed = false;
    for (std::uint16_t y = 0; y < 24; ++y)
      listed = listed || buffer.row_text(y).find(shown + "   rw-r--r-- \u2192 rw-------") != std::string::npos;
    EXPECT_TRUE(listed) << "the plan row names " << shown << " whole";
  }
}

}  // namespace
}  // namespace quendral::testing_commands
