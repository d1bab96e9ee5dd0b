// The folder action "Long files" from the key to the saved configuration,
// its prices asked of a fake helper on the job.
#include "app/commands/long_files_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/dispatch.h"
#include "app/commands/dialog_keys.h"
#include "app/dialogs/menu.h"
#include "commands_fixture.h"
#include "core/helper/helper_client.h"
#include "core/helper/reply.h"
#include "tests/support/fake_helper.h"
#include "tests/support/file_io.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

class LongFilesCommandTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    run_jobs_inline();
    // Sends the configuration folder into the scratch folder, so that saving a choice writes there
    // and not to the user's own file.
    env.set("XDG_CONFIG_HOME", (root / "config").string());
    fs::create_directories(root / "config" / "quendral");
    touch(root / "config" / "quendral" / "config.toml", "# mine\n[search]\nlong_files_sample = [\"/elsewhere\"]\n");
    // The settings in memory have to match the file just written, since the command works with
    // both: it reads the lists here and saves to the file.
    app.looks().config.search.long_files_sample = {"/elsewhere"};
    fs::create_directories(root / "cache");
  }
  // Null when no dialog is open or another kind is in front. The pointer leads into the open
  // dialog, so it is asked for anew each time and not kept.
  const modal::Menu* menu() const { return app.screens().modal ? app.screens().modal->as<modal::Menu>() : nullptr; }
  void on_logs_folder() {
    auto& panel = app.panels()[0];
    app.panels().active = 0;
    panel.entries = {up(root / "left"), dir(root / "left", "logs"), file(root / "left", "a.txt")};
    // Row 1 is the folder "logs", between the parent entry and a file.
    panel.cursor = 1;
  }

  testing::ScopedEnv env;
};

TEST_F(LongFilesCommandTest, RefusesAnythingButAFolder) {
  auto& panel = app.panels()[0];
  app.panels().active = 0;
  panel.entries = {up(root / "left"), file(root / "left", "a.txt")};
  // Row 0 is the parent entry "..", row 1 a file. The parent is refused too, although it is a
  // folder.
  for (std::size_t cursor : {0u, 1u}) {
    panel.cursor = cursor;
    app.input().status_line.reset();
    run_action(app, Action::LongFiles);
    EXPECT_EQ(app.input().status_line, "Long files: put the cursor on a folder.");
    EXPECT_EQ(menu(), nullptr);
  }
}

TEST_F(LongFilesCommandTest, TheMenuShowsThePricesAndAChoiceIsSavedInPlace) {
  // Atomic because the fake helper's replies may be made on another thread.
  std::atomic<int> priced{0};
  // Answers by kind of request: a greeting, a price of zero cost that is also counted, and a plain
  // "done" for the rest, such as the restart.
  testing::FakeHelper fake(root / "cache", [&](const helper::Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<helper::Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
    if (!std::holds_alternative<helper::Request::LongFiles>(r.value)) return R"({"re":"done"})";
    ++priced;
    std::string line;
    (void)helper::write_reply_json(helper::Reply{helper::Reply::LongFiles{helper::Cost{}}}, line);
    return line;
  });
  // The client gets the same cache folder as the fake helper, which is how the two meet.
  app.session().helper = helper::make_helper_client(app.looks().config.search, root / "cache", nullptr, [] { return false; });
  on_logs_folder();

  run_action(app, Action::LongFiles);
  app.jobs().pump(app);
  ASSERT_NE(menu(), nullptr);
  ASSERT_EQ(menu()->entries.size(), 3u);
  EXPECT_EQ(priced.load(), 2);  // "like the folders above" is in force: not priced
  EXPECT_EQ(menu()->entries[0].label, "Everything here");
  // This wording comes from the zero cost in the fake's reply.
  EXPECT_EQ(menu()->entries[0].detail, "No long file changes now; files read later follow the choice.");
  EXPECT_EQ(menu()->entries[2].label, "Like the folders above (Sample) · now");
  EXPECT_EQ(menu()->entries[2].detail, std::nullopt);

  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});  // on "Everything here"
  EXPECT_EQ(app.input().status_line, "Long files in logs: saved; the search helper takes it up.");
  const std::string text = testing::read_file(root / "config" / "quendral" / "config.toml");
  // The comment and the older list must still be there, which shows that the file was edited in
  // place and not written anew.
  EXPECT_NE(text.find("# mine"), std::string::npos);
  EXPECT_NE(text.find("long_files_everything = [\"" + (root / "left" / "logs").string() + "\"]"), std::string::npos)
      << text;
  EXPECT_NE(text.find("long_files_sample = [\"/elsewhere\"]"), std::string::npos) << text;
  EXPECT_EQ(app.looks().config.search.long_files_everything,
            std::vector<std::string>{(root / "left" / "logs").string()});
  // The helper is told to leave so that it reads the new lists.
  EXPECT_EQ(fake.requests(), 4);  // the hello, two prices, the restart
}

}  // namespace
}  // namespace quendral::testing_commands
