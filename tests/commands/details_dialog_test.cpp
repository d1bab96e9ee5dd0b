#include "app/commands/details_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/commands/key_entry.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "core/i18n/tr.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral {
namespace {

TEST(DetailsDialog, LeadsWithAShortLineAndKeepsTheFullText) {
  set_language("en-GB");
  struct Case {
    const char* raw;
    const char* want;
  };
  const Case cases[] = {
      {"Could not check the list", "Could not check the list"},
      {"/tmp/x: permission denied (os error 13)",
       "Permission denied\n\nDetails:\n/tmp/x: permission denied (os error 13)"},
      {"/a: gone\n/b: locked", "Gone\n\nDetails:\n/a: gone\n/b: locked"},
      {"plain\n\n\n", "plain"},
      // A bracket that never closes, as a name may hold, encloses nothing.
      {"/tmp/a (1: gone", "Gone\n\nDetails:\n/tmp/a (1: gone"},
  };
  for (const Case& c : cases) {
    modal::Message m = show_details_dialog("Title", c.raw);
    EXPECT_EQ(m.title, "Title");
    EXPECT_EQ(m.text, c.want) << c.raw;
  }
}

// An App over real folders whose file operations run at their start, on
// the calling thread; keys are pressed as a person presses them.
class JobDetailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    env.set("XDG_CACHE_HOME", (root / "cache").string()).set("XDG_DATA_HOME", (root / "data").string());
    std::filesystem::create_directories(root / "left");
    std::filesystem::create_directories(root / "right");
    app.jobs().set_launcher([](std::function<void()> body) { body(); });
    app.panels().listing_wait = std::chrono::seconds(10);
    app.panels()[1].path = root / "right";
    load_panel_listing(app, 1, std::nullopt);
  }
  static App app_with_the_default_key_map() {
    Result<KeyMap> keys = build_key_map(default_key_table());
    EXPECT_TRUE(keys.ok());
    return App(Looks(default_config(), keys.ok() ? *keys : KeyMap{}));
  }
  void point_at(const std::filesystem::path& folder, const std::string& name) {
    app.panels().active = 0;
    app.panels()[0].path = folder;
    load_panel_listing(app, 0, name);
    const PanelEntry* at = app.panels()[0].current();
    ASSERT_TRUE(at != nullptr && at->name == name) << name << " is not listed in " << folder;
  }
  void press(KeyChord key) {
    handle_key_event(app, key);
    app.jobs().pump(app);
  }
  // The details dialog's text, or why there is none.
  std::string details() {
    if (app.screens().modal && app.screens().modal->as<modal::Message>()) return app.screens().modal->as<modal::Message>()->text;
    ADD_FAILURE() << "no details dialog; the status line says: " << app.input().status_line.value_or("");
    return "";
  }

  testing::ScratchDir scratch;
  std::filesystem::path root = scratch.path();
  testing::ScopedEnv env;
  App app = app_with_the_default_key_map();
};

// The details of a failed move out of an archive begin with the member's
// name as it is written, never with its first letter raised.
TEST_F(JobDetailsTest, AFailedMoveOutOfAnArchiveKeepsTheCaseOfTheNameItLeadsWith) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "src" / "d");
  testing::write_file(root / "src" / "d" / "a.txt", "alpha\n");
  // A link that climbs out of where it would land cannot come out.
  fs::create_symlink("../../a.txt", root / "src" / "d" / "l");
  const fs::path archive = root / "left" / "links.zip";
  const std::string command =
      "cd " + testing::single_quoted(root / "src") + " && zip -q -y " + testing::single_quoted(archive) + " d/a.txt d/l";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  point_at(archive / "d", "l");
  press(KeyChord{ChordKey::f(6)});
  ASSERT_TRUE(app.screens().modal && app.screens().modal->as<modal::Prompt>());
  press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  const std::string text = details();
  EXPECT_EQ(text.substr(0, text.find('\n')), tr("archive.cannot_come_out", {{"name", "d/l"}})) << text;
}

// A failure whose text begins with the item's path names it once.
TEST_F(JobDetailsTest, MovingAFileOntoItselfNamesItOnce) {
  const std::filesystem::path z = root / "left" / "z";
  testing::write_file(z, "zed\n");
  point_at(root / "left", "z");
  press(KeyChord{ChordKey::f(6)});
  modal::Prompt* prompt = app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr;
  ASSERT_NE(prompt, nullptr);
  prompt->field = (root / "left").string();
  press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  const std::string text = details();
  EXPECT_NE(text.find(tr("err.move_onto_itself", {{"path", z.string()}})), std::string::npos) << text;
  EXPECT_EQ(text.find(z.string() + ": " + z.string()), std::string::npos) << text;
  EXPECT_EQ(testing::read_file(z), "zed\n");
}

// An undo that left an item as it is leads its dialog with the reason,
// a capital first, as every short line does.
TEST_F(JobDetailsTest, AnUndoThatLeftAnItemLeadsWithItsReasonCapitalised) {
  namespace fs = std::filesystem;
  const fs::path left = root / "left", right = root / "right";
  struct Case {
    const char* what;
    std::function<void()> operation;  // the keys, then what happens outside
    const char* lead;
  };
  const Case cases[] = {
      {"a copy changed since",
       [&] {
         press(KeyChord{ChordKey::f(5)});
         press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
         testing::write_file(right / "f1.txt", "one\nmore\n");
       },
       "Changed since, so it is left as it is"},
      {"a file moved to the bin whose place is taken",
       [&] {
         press(KeyChord{ChordKey::f(8)});
         press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
         testing::write_file(left / "f1.txt", "new\n");
       },
       "Something else is there now, so nothing was overwritten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(right / "f1.txt");
    testing::write_file(left / "f1.txt", "one\n");
    point_at(left, "f1.txt");
    c.operation();
    ASSERT_FALSE(app.screens().modal) << details();
    press(KeyChord{ChordKey::ch(U'z'), true});
    const std::string text = details();
    EXPECT_EQ(text.substr(0, text.find('\n')), c.lead) << text;
    app.screens().modal.reset();
  }
}

}  // namespace
}  // namespace quendral
