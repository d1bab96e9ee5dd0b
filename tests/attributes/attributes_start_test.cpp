#include "app/attributes/attributes_start.h"

#include <gtest/gtest.h>

#include "app/attributes/attributes_dialog.h"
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

}  // namespace
}  // namespace quendral::testing_commands
