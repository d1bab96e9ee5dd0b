// The find dialog as a person types into it, over a real search helper
// (`quendral --index-helper`) whose model server for search by meaning takes
// connections and never answers: names and words show at once, the About
// group first says it is still looking and then that meaning has stopped,
// a newer query or kind typed meanwhile shows its own names and words at
// once, and names alone never ask the model server.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/find/find_link.h"
#include "app/find/find_worker.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/term/buffer.h"
#include "core/config/key_map.h"
#include "core/helper/helper_client.h"
#include "core/helper/reply.h"
#include "core/i18n/language.h"
#include "core/store/meaning_search.h"
#include "tests/find/find_dialog_driver.h"
#include "tests/support/helper_process.h"
#include "tests/support/silent_model_server.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

bool screen_has(const std::string& screen, std::string_view text) { return screen.find(text) != std::string::npos; }

class FindWithSilentModelServer : public ::testing::Test, public testing::FindDialogDriver {
 protected:
  // The App goes before the helper, the folders and the environment it was
  // made in.
  ~FindWithSilentModelServer() override { app.reset(); }
  void SetUp() override {
    // Every screen drawn while waiting: "not running" must never be among them.
    on_screen = [this](const std::string& screen) {
      if (screen_has(screen, "background reading is not running")) not_running_said = true;
    };
    set_language("en-GB");
    env.only_home(program_home.path().string());
    const auto docs = home.dir / "docs";
    std::filesystem::create_directories(docs);
    // Files read long ago: the helper's meaning pass asks the server too.
    const auto settled = std::filesystem::file_time_type::clock::now() - 10min;
    for (const auto& [name, text] : {std::pair{"garden notes.txt", "Rhubarb grows by the shed all summer.\n"},
                                     std::pair{"rhubarb-plan.md", "Beds and paths for next spring.\n"},
                                     std::pair{"kettle.txt", "The kettle sings on the stove.\n"}}) {
      testing::write_file(docs / name, text);
      std::filesystem::last_write_time(docs / name, settled);
    }
    home.write_config("[search]\nname_roots = [\"" + docs.string() + "\"]\ntext = true\ntext_roots = [\"" +
                      docs.string() + "\"]\nmeaning = true\nmeaning_engine = \"ollama\"\nmeaning_url = \"" +
                      server.url() + "\"\nmeaning_model = \"m\"\n");
    helper = std::make_unique<testing::HelperProcess>(home);
    ASSERT_TRUE(testing::greet_helper(home, *helper, status_line));
    ASSERT_TRUE(texts_read(3)) << testing::read_file(home.log());

    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app = std::make_unique<App>(Looks(default_config(), *keys));
    SearchConfig search = app->looks().config.search;
    search.text = true;
    client = helper::make_helper_client(search, home.cache(), nullptr, [] { return false; });
    app->session().helper = client;
    start_find_worker(*app, helper_find_answerer(client));
    run_action(*app, Action::Search);
  }

  // The helper has read `n` texts and its index of names is ready.
  bool texts_read(std::uint64_t n) { return testing::texts_read(status_line, n); }

  testing::ScratchDir program_home;
  testing::ScopedEnv env;
  testing::SilentModelServer server;
  testing::HelperHome home;
  std::unique_ptr<testing::HelperProcess> helper;
  testing::HelperLine status_line;
  helper::SharedHelperClient client;
  bool not_running_said = false;
};

TEST_F(FindWithSilentModelServer, NamesAndWordsShowAtOnceAndMeaningSaysItHasStopped) {
  // Names alone never ask the model server.
  press(KeyChord{ChordKey::named(ChordKey::Kind::Tab), false, false, false});
  type("rhubarb");
  ASSERT_TRUE(shown_within(3s, [](const std::string& s) { return screen_has(s, "rhubarb-plan.md"); })) << last;
  EXPECT_FALSE(screen_has(server.heard(), R"(["rhubarb"])")) << server.heard();

  // All kinds: the names and the words at once, the meaning still looked for.
  press(KeyChord{ChordKey::named(ChordKey::Kind::Tab), false, false, true});
  ASSERT_TRUE(shown_within(3s, [](const std::string& s) {
    return screen_has(s, "rhubarb-plan.md") && screen_has(s, "garden notes.txt") &&
           screen_has(s, "Looking for files about it…");
  })) << last;

  // The server keeps the query's vector: the About group says meaning has
  // stopped and why, the names and words stay.
  ASSERT_TRUE(shown_within(10s, [](const std::string& s) { return screen_has(s, "Meaning has stopped:"); })) << last;
  EXPECT_TRUE(screen_has(last, "Meaning has stopped: " + server.url() + ": ")) << last;
  EXPECT_TRUE(screen_has(last, "rhubarb-plan.md") && screen_has(last, "garden notes.txt")) << last;
  EXPECT_TRUE(screen_has(server.heard(), R"(["rhubarb"])")) << server.heard();

  // The next find does not wait for it again.
  clear_query();
  type("kettle");
  const auto typed = std::chrono::steady_clock::now();
  ASSERT_TRUE(shown_within(3s, [](const std::string& s) {
    return screen_has(s, "kettle.txt") && screen_has(s, "Meaning has stopped:");
  })) << last;
  EXPECT_LT(std::chrono::steady_clock::now() - typed, 3s);
  EXPECT_FALSE(screen_has(server.heard(), R"(["kettle"])"));
  EXPECT_FALSE(not_running_said);
}

// The wait for the meaning of the first query holds back neither a newer
// query nor a newer kind: their names and words come at once, and the
// older answer, when it comes, never takes their place.
TEST_F(FindWithSilentModelServer, ANewerQueryTypedWhileMeaningIsAwaitedShowsItsHitsAtOnce) {
  type("rhubarb");
  ASSERT_TRUE(shown_within(3s, [](const std::string& s) {
    return screen_has(s, "rhubarb-plan.md") && screen_has(s, "Looking for files about it…");
  })) << last;

  clear_query();
  type("kettle");
  const auto typed = std::chrono::steady_clock::now();
  ASSERT_TRUE(shown_within(1500ms, [](const std::string& s) {
    return screen_has(s, "kettle.txt") && screen_has(s, "The kettle sings");
  })) << last;
  EXPECT_LT(std::chrono::steady_clock::now() - typed, 1500ms);

  // Until the newer query's own meaning has stopped, nothing of the older
  // one shows again.
  bool rhubarb_seen = false;
  ASSERT_TRUE(shown_within(10s, [&](const std::string& s) {
    rhubarb_seen = rhubarb_seen || screen_has(s, "rhubarb") || screen_has(s, "garden notes.txt");
    return screen_has(s, "Meaning has stopped:");
  })) << last;
  EXPECT_FALSE(rhubarb_seen) << last;
  EXPECT_TRUE(screen_has(last, "kettle.txt")) << last;
  EXPECT_TRUE(screen_has(server.heard(), R"(["kettle"])")) << server.heard();
  EXPECT_FALSE(not_running_said);
}

TEST_F(FindWithSilentModelServer, AKindChosenWhileMeaningIsAwaitedIsAnsweredAtOnce) {
  type("kettle");
  ASSERT_TRUE(shown_within(3s, [](const std::string& s) {
    return screen_has(s, "kettle.txt") && screen_has(s, "Looking for files about it…");
  })) << last;

  // Names only: once the earlier results are no longer kept, the dialog
  // shows the answer of the new kind, not that it is searching.
  press(KeyChord{ChordKey::named(ChordKey::Kind::Tab), false, false, false});
  const auto pressed = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kEarlierResultsKept + 100ms);
  ASSERT_TRUE(shown_within(1500ms - kEarlierResultsKept - 100ms, [](const std::string& s) {
    return screen_has(s, "kettle.txt") && !screen_has(s, "Searching for") &&
           !screen_has(s, "Looking for files about it…");
  })) << last;
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, 1500ms);

  // The answer of all kinds, whose meaning was awaited, never replaces it.
  bool all_kinds_seen = false;
  shown_within(kFindQueryWait + 1s, [&](const std::string& s) {
    all_kinds_seen = all_kinds_seen || screen_has(s, "The kettle sings") || screen_has(s, "Meaning has stopped:") ||
                     screen_has(s, "Looking for files about it…");
    return false;
  });
  EXPECT_FALSE(all_kinds_seen) << last;
  EXPECT_TRUE(screen_has(last, "kettle.txt")) << last;
}

}  // namespace
}  // namespace quendral
