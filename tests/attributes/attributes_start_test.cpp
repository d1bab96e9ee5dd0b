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
#include "tests/support/owner_rights.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/input_line.h"
#include "app/dialogs/message.h"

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

std::uint32_t perm_of(const std::filesystem::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Alt+M, the permission text and Enter on the marked names of the left
// panel's folder, and Enter again on the plan: the dialog that the change
// leaves open, if any (its title and text).
class AttributesKeysTest : public AttributesStartTest {
 protected:
  std::optional<std::pair<std::string, std::string>> change(const std::vector<std::string>& names,
                                                            std::u32string mode) {
    app.looks().key_map = build_key_map(default_key_table()).value();
    run_jobs_inline();
    app.panels().active = 0;
    load_panel_listing(app, 0, names.front());
    Panel& panel = app.panels()[0];
    for (const PanelEntry& e : panel.entries)
      if (std::find(names.begin(), names.end(), e.name.str()) != names.end()) panel.marks.insert(e.path());
    EXPECT_EQ(panel.marks.size(), names.size());
    handle_key_event(app, KeyChord{ChordKey::ch(U'm'), false, true});
    if (!app.screens().modal || !app.screens().modal->is<modal::Attrs>()) {
      ADD_FAILURE() << "Alt+M opened no dialog";
      return std::nullopt;
    }
    for (char32_t c : mode) handle_key_event(app, KeyChord{ChordKey::ch(c)});
    handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
    const AttrsDialog& dialog = app.screens().modal->as<modal::Attrs>()->dialog;
    EXPECT_TRUE(pump_until([&] { return dialog.plan.has_value(); }));
    EXPECT_EQ(dialog.plan->total, names.size());
    handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
    EXPECT_TRUE(pump_until([&] { return !app.screens().modal || !app.screens().modal->is<modal::Attrs>(); }));
    if (!app.screens().modal) return std::nullopt;
    const auto* shown = app.screens().modal->as<modal::Message>();
    if (shown == nullptr) return std::nullopt;
    return std::pair(shown->title, shown->text);
  }
};

// The owner changes the mode of their own files and folders whose mode
// lets no one read them (000), as chmod does: every item the plan names
// changes, none is "Could not be opened".
TEST_F(AttributesKeysTest, TheOwnerChangesItemsThatNoOneMayRead) {
  const auto l = root / "left";
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt", "secret.txt", "sub"};
  for (const std::string& name : names) {
    if (name == "sub")
      std::filesystem::create_directory(l / name);
    else
      touch(l / name);
    ASSERT_EQ(::chmod((l / name).c_str(), 0), 0);
  }
  touch(l / "readable.txt");
  ::chmod((l / "readable.txt").c_str(), 0644);
  std::vector<std::string> all = names;
  all.push_back("readable.txt");

  testing::OwnerRights owner;
  if (!owner) GTEST_SKIP() << "this thread cannot give up root's rights over modes";
  const auto left_open = change(all, U"600");
  EXPECT_FALSE(left_open) << left_open->second;
  EXPECT_EQ(app.input().status_line.value_or("").substr(0, 15), "Changed 7 items") << *app.input().status_line;
  for (const std::string& name : all) EXPECT_EQ(perm_of(l / name), 0600u) << name;
}

// An item that cannot be changed is named once in what the change left
// out, followed by the system's reason.
TEST_F(AttributesKeysTest, AnItemLeftAsItIsIsNamedOnce) {
  const auto l = root / "left";
  touch(l / "f644");
  ::chmod((l / "f644").c_str(), 0644);
  testing::OwnerRights owner;
  if (!owner.root()) GTEST_SKIP() << "needs a file of another user: made by root";
  ASSERT_EQ(::chown((l / "f644").c_str(), 54321, 54321), 0);
  const auto left_open = change({"f644"}, U"600");
  ASSERT_TRUE(left_open);
  EXPECT_EQ(left_open->first, "Some items were left as they are");
  EXPECT_NE(left_open->second.find((l / "f644").string() + ": No permission"), std::string::npos) << left_open->second;
  EXPECT_EQ(left_open->second.find("f644: f644"), std::string::npos) << left_open->second;
  EXPECT_EQ(perm_of(l / "f644"), 0644u);
}

}  // namespace
}  // namespace quendral::testing_commands
