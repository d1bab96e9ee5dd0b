/*
 * Checks the rows behind the command list and the user menu by calling their builders on a plain
 * App and comparing labels, key texts and counts. The builders take key bindings, the user's own
 * entries and the undo list from that App when they are called, so each change to its looks or
 * session is followed by a fresh call. One test opens the list as a dialog, and one uses real
 * folders, because the fit of an entry depends on what is on the disk. No chosen command is run
 * here.
 */
#include "app/commands/commands_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/shell/app.h"
#include "tests/support/scratch.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/fs/undo_entry.h"

namespace quendral {
namespace {

TEST(CommandList, HoldsEveryActionButMovesTheListAndDesktopOnes) {
  App app;
  app.looks().actions = ActionAvailability{};  // a build that carries every action out
  auto rows = command_list_rows(app);
  // The dialog test of the Menu action expects 84 entries too, so an action added to the list
  // changes both numbers.
  ASSERT_EQ(rows.size(), 84u);
  EXPECT_EQ(rows.front().label, "Open");
  EXPECT_EQ(rows.back().label, "Quit");
  for (Action left_out : {Action::Up, Action::Down, Action::Menu, Action::Paste, Action::NewTab})
    EXPECT_FALSE(command_row(app, left_out)) << action_name(left_out);
  auto view = command_row(app, Action::View);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->key, "F3");
  // The target is non-null just when the row holds a RunActionChoice itself; a lambda doing the
  // same would fail here.
  EXPECT_TRUE(view->on_choose.target<RunActionChoice>());
}

TEST(CommandList, UndoRowNamesTheNewestEntry) {
  App app;
  EXPECT_EQ(command_row(app, Action::Undo)->label, "Undo");
  UndoEntry copy;
  copy.kind = UndoKind::Copy;
  copy.items.push_back(UndoItem{std::nullopt, "/a/x", "/b/x", std::nullopt, std::nullopt});
  UndoEntry rename;
  rename.kind = UndoKind::Rename;
  rename.items.push_back(UndoItem{std::nullopt, "/d/a", "/d/b", std::nullopt, std::nullopt});
  app.session().undo_list.push_back(copy);
  app.session().undo_list.push_back(rename);
  // The newest entry is at the back of the list: the rename was pushed last, and once it is popped
  // the row names the copy.
  EXPECT_EQ(command_row(app, Action::Undo)->label, "Undo: rename a → b");
  app.session().undo_list.pop_back();
  EXPECT_EQ(command_row(app, Action::Undo)->label.rfind("Undo: copy ", 0), 0u);
}

TEST(CommandList, KeyTextAvoidsCtrlWithPunctuation) {
  App app;
  app.looks().config.keys[Action::Search] = {"ctrl+/"};
  EXPECT_EQ(command_row(app, Action::Search)->key, "Ctrl+/");
  app.looks().config.keys[Action::Search] = {"ctrl+/", "F7"};
  // The second key wins because the first joins Ctrl with punctuation; alone, as above, that first
  // key is still shown.
  EXPECT_EQ(command_row(app, Action::Search)->key, "F7");
  app.looks().config.keys[Action::Search] = {};
  EXPECT_EQ(command_row(app, Action::Search)->key, "");
}

TEST(CommandList, OpensAsAFilterableMenu) {
  App app;
  app.screens().modal.emplace(modal::Message{"old", "dialog"});
  open_command_list(app);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Menu>());
  const auto& menu = *app.screens().modal->as<modal::Menu>();
  EXPECT_EQ(menu.title, "Commands");
  EXPECT_EQ(menu.feature, "command_list");
  EXPECT_FALSE(menu.hot_keys);
  EXPECT_EQ(menu.cursor, 0u);
}

// A leading dot starts a name and not an extension, so ".profile" stays whole, while "a.tar.gz"
// loses just ".gz".
TEST(ScriptLabel, DropsTheLastExtension) {
  struct Case {
    std::string name, want;
  } cases[] = {{"backup.sh", "backup"}, {".profile", ".profile"}, {"a.tar.gz", "a.tar"},
               {"plain", "plain"},      {"..", ".."},              {"x.", "x"}};
  for (const auto& c : cases) EXPECT_EQ(script_label(std::filesystem::path("/s") / c.name), c.want) << c.name;
}

UserCommand command(std::string key, std::string label, std::optional<UserCommandWhen> when = std::nullopt) {
  return UserCommand{std::move(key), std::move(label), "true", false, when};
}

TEST(UserMenu, RowsInOrderWithTheManagingRows) {
  App app;
  app.looks().config.user_menu = std::vector<UserCommand>{command("t", "Terminal")};
  auto rows = user_menu_rows(app, {command("b", "Built in")}, {"/s/backup.sh"});
  // One entry of the user's, one script and the two managing rows; "Built in" is absent because
  // the configured menu replaces it.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].label, "Terminal");
  EXPECT_EQ(rows[1].label, "backup");
  EXPECT_EQ(rows[1].key, "");
  EXPECT_EQ(rows[2].label, "Open the scripts folder");
  EXPECT_EQ(rows[3].label, "Add your own command…");
  EXPECT_EQ(rows[3].key, "+");

  app.looks().config.user_menu = std::vector<UserCommand>{command("+", "Plus")};
  rows = user_menu_rows(app, {}, {});
  // The user's entry already has "+", so the managing row gives the key up.
  EXPECT_EQ(rows.back().key, "");

  app.looks().config.user_menu = std::vector<UserCommand>{};  // an empty list replaces the built-in entries
  EXPECT_EQ(user_menu_rows(app, {command("b", "Built in")}, {}).size(), 2u);
  app.looks().config.user_menu.reset();
  EXPECT_EQ(user_menu_rows(app, {command("b", "Built in")}, {}).front().label, "Built in");
}

TEST(UserMenu, EntriesFitTheItemAndTheFolder) {
  testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  std::filesystem::create_directories(dir / "repo/.git");
  std::filesystem::create_directories(dir / "repo/sub");
  std::ofstream(dir / "file.txt") << "x";
  std::vector<UserCommand> all{command("a", "Always"), command("f", "File", UserCommandWhen::file),
                               command("g", "Git", UserCommandWhen::git)};
  auto labels = [&](const std::filesystem::path& folder, std::optional<std::filesystem::path> item) {
    std::string out;
    for (const auto& e : user_menu_entries_here(all, folder, item)) out += e.label + ",";
    return out;
  };
  EXPECT_EQ(labels(dir, dir / "file.txt"), "Always,File,");
  // The open folder decides about Git, not the item: "repo" holds .git but is only pointed at.
  // From "repo/sub" the .git one level up counts.
  EXPECT_EQ(labels(dir, dir / "repo"), "Always,");
  EXPECT_EQ(labels(dir / "repo/sub", std::nullopt), "Always,Git,");
}

}  // namespace
}  // namespace quendral
