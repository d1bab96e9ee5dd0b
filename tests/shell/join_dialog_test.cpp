/*
 * Checks which menu split_join_dialog opens for a path among numbered part files. The tests that
 * expect a menu fill a scratch folder and then call list, so that the active panel carries the
 * entries before the dialog is asked for. The result is read back from the screens' modal: the
 * label for what the user sees, and the JoinPartsChoice in on_choose for what choosing would do.
 * No entry is chosen, so nothing is joined here.
 */
#include "app/commands/join_dialog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/shell/app.h"
#include "tests/support/scratch.h"
#include "app/shell/panels.h"
#include "core/places/read_folder.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "app/shell/input_line.h"
#include "app/shell/screens.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

class JoinDialogTest : public ::testing::Test {
 protected:
  void touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
  // The active panel shows the folder, as it does when a part is opened.
  void list() {
    // The entries are a snapshot of the folder, so list has to come after the last touch.
    app.panels()[0].path = dir.path();
    app.panels()[0].entries = read_folder(dir.path(), true).value();
  }
  const modal::Menu* menu() const { return app.screens().modal ? app.screens().modal->as<modal::Menu>() : nullptr; }
  ScratchDir dir;
  App app;
};

// Opened on a later part, the dialog joins the whole set from its first part.
TEST_F(JoinDialogTest, OffersToJoinEveryPartOfTheSet) {
  // Parts 001 to 003 make the expected count of 3. 005 is left out because 004 is missing, and the
  // .txt, disk.imgx and other names belong to different files.
  for (const char* name : {"disk.img.003", "disk.img.001", "disk.img.002", "disk.img.txt", "disk.imgx.004", "other.001",
                           "disk.img.005"})
    touch(name);
  list();

  split_join_dialog(app, dir / "disk.img.002");
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->title, "Join parts");
  EXPECT_EQ(menu()->feature, "split_and_join");
  EXPECT_TRUE(menu()->hot_keys);
  EXPECT_EQ(menu()->filter, "");
  ASSERT_EQ(menu()->entries.size(), 1u);
  const modal::MenuEntry& item = menu()->entries[0];
  EXPECT_EQ(item.key, "1");
  EXPECT_EQ(item.label, "Join 3 parts into disk.img");
  const auto* join = item.on_choose.target<JoinPartsChoice>();
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->first_part, dir / "disk.img.001");
  EXPECT_FALSE(join->replace);
}

TEST_F(JoinDialogTest, AnExistingJoinedFileIsOfferedForReplacement) {
  touch("disk.img.001");
  fs::create_symlink(dir / "nowhere", dir / "disk.img");  // a link there counts, even a broken one
  list();
  split_join_dialog(app, dir / "disk.img.001");
  ASSERT_NE(menu(), nullptr);
  // The link's target is missing, so a check that follows links would take the name as free.
  EXPECT_EQ(menu()->entries.at(0).label, "Replace disk.img with the joined parts");
  EXPECT_TRUE(menu()->entries.at(0).on_choose.target<JoinPartsChoice>()->replace);
}

TEST_F(JoinDialogTest, ALonePartIsCountedInTheSingular) {
  touch("a.bin.001");
  list();
  split_join_dialog(app, dir / "a.bin.001");
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->entries.at(0).label, "Join 1 part into a.bin");
}

TEST_F(JoinDialogTest, APathThatIsNoPartOpensNothing) {
  // With a message already up, the test can tell a modal left alone from one closed or replaced.
  app.screens().modal = message_dialog("kept", "");
  split_join_dialog(app, dir / "plain.txt");
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Message>());
  EXPECT_FALSE(app.input().status_line);
}

}  // namespace
}  // namespace quendral
