// Saving a change of settings: at once when the long-files rule stays, after
// a priced question when it changes, the price asked of a fake helper on a
// job.
#include "app/commands/setting_change_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

#include "app/commands/dialog_keys.h"
#include "app/dialogs/confirmation.h"
#include "commands_fixture.h"
#include "core/config/key_chord.h"
#include "core/helper/helper_client.h"
#include "core/helper/reply.h"
#include "tests/support/fake_helper.h"
#include "tests/support/file_io.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// The list equals the one SetUp puts in memory, and the "# mine" line shows whether a save edits
// the user's file or writes it anew.
constexpr const char* kConfigText = "# mine\n[search]\nlong_files_sample = [\"/elsewhere\"]\n";

class SettingChangeTest : public CommandsTest {
 protected:
  // The base class goes first because it prepares the app and the scratch root used here. The file
  // and the loaded settings are given the same list; if they differed, saving "the same list
  // again" would be a change of the rule.
  void SetUp() override {
    CommandsTest::SetUp();
    run_jobs_inline();
    env.set("XDG_CONFIG_HOME", (root / "config").string());
    touch(config_file(), kConfigText);
    app.looks().config.search.long_files_sample = {"/elsewhere"};
    fs::create_directories(root / "cache");
  }
  fs::path config_file() const { return root / "config" / "quendral" / "config.toml"; }
  std::string saved_to() const { return "Saved to " + config_file().string(); }
  // Null both when no dialog is open and when the open one is of another kind, so a null result
  // does not prove the screen is empty.
  const modal::Confirmation* question() const {
    return app.screens().modal ? app.screens().modal->as<modal::Confirmation>() : nullptr;
  }
  // A helper that prices every rule at `cost`.
  void helper_pricing(helper::Cost cost) {
    // Greets the client, prices long-files requests and answers anything else with "done". Only
    // pricing raises the counter, so the greeting cannot be mistaken for a price request.
    fake.emplace(root / "cache", [this, cost](const helper::Request& r, int) -> std::optional<std::string> {
      if (std::holds_alternative<helper::Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
      if (!std::holds_alternative<helper::Request::LongFiles>(r.value)) return R"({"re":"done"})";
      ++priced;
      std::string line;
      (void)helper::write_reply_json(helper::Reply{helper::Reply::LongFiles{cost}}, line);
      return line;
    });
    // The client gets the same cache folder as the fake; that folder is what the two have in
    // common.
    app.session().helper =
        helper::make_helper_client(app.looks().config.search, root / "cache", nullptr, [] { return false; });
  }

  testing::ScopedEnv env;
  // Declared before the fake, so it is destroyed after it: the fake's handler increments this
  // counter and must not outlive it.
  std::atomic<int> priced{0};
  std::optional<testing::FakeHelper> fake;
};

TEST_F(SettingChangeTest, AChangeThatKeepsTheRuleIsSavedAtOnceWithoutAsking) {
  helper_pricing(helper::Cost{});
  // The same list again, and a setting the rule does not read.
  check_setting_change(app, {{"long_files_sample", SettingValue::List{SettingValue("/elsewhere")}}, {"hints", false}});
  // Gives a wrongly started pricing job the chance to deliver its question, without which the two
  // checks below would prove little.
  app.jobs().pump(app);
  EXPECT_EQ(question(), nullptr);
  EXPECT_EQ(priced.load(), 0);
  EXPECT_EQ(app.input().status_line, saved_to());
  EXPECT_NE(testing::read_file(config_file()).find("hints = false"), std::string::npos);
  EXPECT_FALSE(app.looks().config.hints);
}

TEST_F(SettingChangeTest, AChangeOfTheRuleIsPricedAndWrittenOnlyOnAYes) {
  // The leading 3 is the count that opens the question's text below.
  helper_pricing(helper::Cost{3, 40, 2'000'000, 50'000'000, 0, 0});
  check_setting_change(app, {{"long_files", "everything"}});
  // The price comes from the job: nothing is shown before its answer.
  EXPECT_EQ(question(), nullptr);
  app.jobs().pump(app);
  ASSERT_NE(question(), nullptr);
  EXPECT_EQ(priced.load(), 1);
  // The first 24 characters end right after the 3, so the rest of the wording is left open here.
  EXPECT_EQ(question()->text.substr(0, 24), "Long files kept whole: 3");
  EXPECT_TRUE(question()->text.ends_with(" Enter: Apply · Esc: Cancel")) << question()->text;
  // The file is still the same byte for byte while the question stands.
  EXPECT_EQ(testing::read_file(config_file()), kConfigText);

  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  EXPECT_EQ(question(), nullptr);
  EXPECT_EQ(app.input().status_line, saved_to());
  const std::string text = testing::read_file(config_file());
  EXPECT_NE(text.find("# mine"), std::string::npos);
  EXPECT_NE(text.find("long_files = \"everything\""), std::string::npos) << text;
  EXPECT_EQ(app.looks().config.search.long_files, "everything");
}

TEST_F(SettingChangeTest, WithoutAnAnswerTheQuestionSaysSoAndANoWritesNothing) {
  // With no helper there is nobody to ask for a price. The question must come all the same, since
  // the rule would still change.
  app.session().helper.reset();
  check_setting_change(app, {{"long_files_everything", SettingValue::List{SettingValue("/big")}}});
  app.jobs().pump(app);
  ASSERT_NE(question(), nullptr);
  EXPECT_TRUE(question()->text.starts_with("What this costs cannot be said now")) << question()->text;
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
  EXPECT_EQ(question(), nullptr);
  EXPECT_EQ(testing::read_file(config_file()), kConfigText);
  // A no must leave the settings in memory alone too, or the program would follow a rule the file
  // does not hold.
  EXPECT_TRUE(app.looks().config.search.long_files_everything.empty());
}

}  // namespace
}  // namespace quendral::testing_commands
