// The find dialog as a person types into it when its search helper stops
// answering or could not be reached: a helper that is there but frozen is
// said not to answer, not to be missing, and is used again once it answers;
// "Start it", after the program had gone on without a helper, starts one
// and the words are found through it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/find/find_link.h"
#include "app/find/find_worker.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/term/buffer.h"
#include "core/config/key_map.h"
#include "core/helper/helper_client.h"
#include "core/helper/reply.h"
#include "core/i18n/language.h"
#include "core/index/name_index_handle.h"
#include "tests/find/find_dialog_driver.h"
#include "tests/support/fake_helper.h"
#include "tests/support/helper_process.h"

namespace quendral {
namespace {
// The test files are compiled in batches: names of their own.
namespace helper_back {

using namespace std::chrono_literals;

constexpr std::string_view kNotRunning = "background reading is not running";
constexpr std::string_view kNoAnswer = "The search helper did not answer in time.";

bool screen_has(const std::string& screen, std::string_view text) { return screen.find(text) != std::string::npos; }

KeyChord named(ChordKey::Kind kind) { return KeyChord{ChordKey::named(kind), false, false, false}; }

// The App with the find dialog open on `client`, driven by keys.
class FindDialogOnClient : public ::testing::Test, public testing::FindDialogDriver {
 protected:
  // The App goes before the folders and the environment it was made in.
  ~FindDialogOnClient() override { app.reset(); }
  using FindDialogDriver::shown_within;
  void TearDown() override {
    if (client)
      if (auto index = client->own_name_index()) stop_name_index_worker(*index);
  }

  void open_dialog() {
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app = std::make_unique<App>(Looks(default_config(), *keys));
    app->session().helper = client;
    start_find_worker(*app, helper_find_answerer(client));
    run_action(*app, Action::Search);
  }

  // The settings of the client: words in files on, names only under `docs`
  // (the program's own index of names, when it starts one, reads no more).
  SearchConfig search_of_client() const {
    SearchConfig search = default_config().search;
    search.text = true;
    search.name_roots = {docs.string()};
    return search;
  }

  void find_anew(std::string_view text) {
    clear_query();
    type(text);
  }

  bool shown_within(std::chrono::milliseconds limit, std::string_view text) {
    return shown_within(limit, [text](const std::string& s) { return screen_has(s, text); });
  }

  testing::ScratchDir program_home;
  testing::ScopedEnv env;
  testing::HelperHome home;
  std::filesystem::path docs = home.dir / "docs";
  helper::SharedHelperClient client;
};

class FindWithFrozenHelper : public FindDialogOnClient {
 protected:
  void SetUp() override {
    set_language("en-GB");
    env.only_home(program_home.path().string());
    std::filesystem::create_directories(docs);
    testing::write_file(docs / "garden notes.txt", "Rhubarb grows by the shed all summer.\n");
    testing::write_file(docs / "kitchen.txt", "The kettle sings on the stove.\n");
    home.write_config("[search]\nname_roots = [\"" + docs.string() + "\"]\ntext = true\ntext_roots = [\"" +
                      docs.string() + "\"]\n");
    helper = std::make_unique<testing::HelperProcess>(home);
    ASSERT_TRUE(testing::greet_helper(home, *helper, status_line));
    ASSERT_TRUE(texts_read(2)) << testing::read_file(home.log());
    client = helper::make_helper_client(search_of_client(), home.cache(), nullptr, [] { return false; });
    open_dialog();
  }
  void TearDown() override {
    if (helper) ::kill(helper->pid(), SIGCONT);
    FindDialogOnClient::TearDown();
  }

  // The helper has read `n` texts and its index of names is ready.
  bool texts_read(std::uint64_t n) { return testing::texts_read(status_line, n); }

  std::unique_ptr<testing::HelperProcess> helper;
  testing::HelperLine status_line;
};

TEST_F(FindWithFrozenHelper, ItIsSaidNotToAnswerAndIsUsedAgainOnceItDoes) {
  type("rhubarb");
  ASSERT_TRUE(shown_within(5s, "garden notes.txt")) << last;

  // Frozen, it holds its lock and its address: it is there, but silent.
  ASSERT_EQ(::kill(helper->pid(), SIGSTOP), 0);
  find_anew("kettle");
  ASSERT_TRUE(shown_within(90s, [](const std::string& s) {
    return screen_has(s, kNoAnswer) || screen_has(s, kNotRunning);
  })) << last;
  EXPECT_FALSE(screen_has(last, kNotRunning)) << last;
  EXPECT_TRUE(screen_has(last, std::string(kNoAnswer) + " · Enter: Ask again")) << last;
  EXPECT_FALSE(client->uses_own_name_index());

  // Enter asks again; once the helper goes on, that find is answered by it.
  press(named(ChordKey::Kind::Enter));
  ASSERT_TRUE(shown_within(2s, "Searching for “kettle”…")) << last;
  ASSERT_EQ(::kill(helper->pid(), SIGCONT), 0);
  ASSERT_TRUE(shown_within(30s, "kitchen.txt")) << last;
  EXPECT_TRUE(screen_has(last, "The kettle sings on the stove.")) << last;

  // And so is the next one, without a restart of anything.
  find_anew("rhubarb");
  ASSERT_TRUE(shown_within(5s, "garden notes.txt")) << last;
  EXPECT_FALSE(screen_has(last, kNoAnswer)) << last;
  EXPECT_LT(longest_pass, 1s);
}

// A helper on loopback, started by the client's starter once a start is
// allowed: it finds the words in files of one file.
class FindStartingAHelper : public FindDialogOnClient {
 protected:
  void SetUp() override {
    set_language("en-GB");
    env.only_home(program_home.path().string());
    std::filesystem::create_directories(docs);
    std::filesystem::create_directories(home.cache());
    client = helper::make_helper_client(search_of_client(), home.cache(), [this](unsigned n) { start(n); },
                                        [] { return false; });
    client->reach.limit = 1s;
    open_dialog();
  }
  void TearDown() override {
    app.reset();
    FindDialogOnClient::TearDown();
  }

  void start(unsigned attempt) {
    std::lock_guard hold(lock);
    ++starts;
    if (attempt != 0 || !may_start || fake) return;
    fake = std::make_unique<testing::FakeHelper>(home.cache(), [this](const helper::Request& r, int) {
      return answer(r);
    });
  }
  std::optional<std::string> answer(const helper::Request& request) {
    helper::Reply reply;
    if (std::holds_alternative<helper::Request::Hello>(request.value))
      return std::string(R"({"re":"hello","same":true,"newer":null})");
    if (std::holds_alternative<helper::Request::Status>(request.value)) {
      helper::Status status;
      status.state = NameIndexState::ready;
      reply.value = status;
    } else if (std::holds_alternative<helper::Request::Find>(request.value)) {
      helper::Found found;
      found.in_files.hits.push_back(helper::Hit{docs / "garden notes.txt", false, "\x01Rhubarb\x02 grows", {}});
      found.in_files.total = 1;
      reply.value = found;
    } else {
      return std::string(R"({"re":"done"})");
    }
    std::string line;
    if (!helper::write_reply_json(reply, line)) return std::nullopt;
    return line;
  }

  std::mutex lock;
  bool may_start = false;
  int starts = 0;
  std::unique_ptr<testing::FakeHelper> fake;
};

TEST_F(FindStartingAHelper, StartItAfterTheProgramWentOnWithoutAHelperStartsOne) {
  // No helper came: the program searches names by itself.
  type("rhubarb");
  ASSERT_TRUE(shown_within(10s, std::string(kNotRunning) + ". · Enter: Start it")) << last;
  ASSERT_TRUE(client->uses_own_name_index());

  {
    std::lock_guard hold(lock);
    may_start = true;
  }
  press(named(ChordKey::Kind::Enter));
  ASSERT_TRUE(shown_within(10s, "garden notes.txt")) << last;
  EXPECT_FALSE(screen_has(last, kNotRunning)) << last;
  EXPECT_FALSE(client->uses_own_name_index());
  std::lock_guard hold(lock);
  EXPECT_NE(fake, nullptr);
  EXPECT_LT(longest_pass, 1s);
}

}  // namespace helper_back
}  // namespace
}  // namespace quendral
