// F3 on the search store: the store a search helper made is shown as a
// report about it, made on a job, and a database of another kind as it is.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/commands/dispatch.h"
#include "commands_fixture.h"
#include "core/helper/reply.h"
#include "core/store/store_connection.h"
#include "tests/support/file_io.h"
#include "tests/support/helper_process.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StoreReportViewTest : public CommandsTest {
 protected:
  const ShellRequest* request() const { return std::get_if<ShellRequest>(&app.input().terminal_request); }

  // F3 on `name` in `folder`, then the job's passes until the viewer runs.
  const ShellRequest* view(const fs::path& folder, const std::string& name) {
    app.input().terminal_request = std::monostate{};
    auto& panel = app.panels()[0];
    app.panels().active = 0;
    panel.path = folder;
    panel.entries = {up(folder), file(folder, name)};
    panel.cursor = 1;
    run_action(app, Action::View);
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!request() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(10ms);
      app.jobs().pump(app);
    }
    return request();
  }

  testing::ScopedEnv env;
};

TEST_F(StoreReportViewTest, TheHelpersStoreIsShownAsItsReport) {
  testing::HelperHome home;
  fs::create_directories(home.dir / "names");
  fs::create_directories(home.dir / "docs");
  home.write_config("[search]\nname_roots = [\"" + (home.dir / "names").string() + "\"]\ntext = true\ntext_roots = [\"" +
                    (home.dir / "docs").string() + "\"]\n");
  testing::write_file(home.dir / "docs" / "notes.txt", "the quokka smiles\n");
  testing::write_file(home.dir / "docs" / "more.txt", "and the wombat digs\n");
  testing::HelperProcess helper(home);
  auto address = testing::wait_for_address(home);
  ASSERT_TRUE(address);
  {
    testing::HelperLine line(address->port);
    ASSERT_TRUE(line.ask(testing::hello_line(address->token, "2.34.0")));
    const auto read_both = [&] {
      auto text = line.ask(R"({"op":"status"})");
      if (!text) return false;
      auto reply = helper::parse_reply(*text);
      if (!reply || !std::holds_alternative<helper::Status>(reply->value)) return false;
      const auto& status = std::get<helper::Status>(reply->value);
      return status.texts >= 2 && status.pending == 0;
    };
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!read_both()) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the helper never read the two files";
      std::this_thread::sleep_for(50ms);
    }
  }
  env.set("XDG_CACHE_HOME", (home.dir / "cache").string());
  app.looks().config.viewer = "less";
  // A build with neither the settings window nor the disk-use screen.
  app.looks().actions.set(Action::Settings, ActionMissing::NotBuilt);
  app.looks().actions.set(Action::DiskUse, ActionMissing::NotBuilt);

  ASSERT_NE(view(home.cache(), "search.db"), nullptr);
  const fs::path report = home.cache() / "peek" / std::to_string(::getpid()) / "search.db.txt";
  EXPECT_EQ(request()->command, "less " + report.string());
  const std::string text = testing::read_file(report);
  EXPECT_TRUE(text.starts_with("Quendral's search store\n  Files  ")) << text;
  EXPECT_NE(text.find("2 known, 2 read"), std::string::npos) << text;
  EXPECT_NE(text.find((home.cache() / "search.db").string() + " \u00B7 the one Quendral uses"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Kinds of files read\n  txt  2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Space by part\n"), std::string::npos) << text;
  // This build has neither the settings window nor the disk-use screen.
  EXPECT_EQ(text.find("quendral --"), std::string::npos) << text;

  // Another SQLite database not named as a table file is viewed as it is
  // (one named as one shows its tables).
  {
    auto other = StoreConnection::open(root / "left" / "other.data");
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
  }
  ASSERT_NE(view(root / "left", "other.data"), nullptr);
  EXPECT_EQ(request()->command, "less " + (root / "left" / "other.data").string());
}

}  // namespace
}  // namespace quendral::testing_commands
