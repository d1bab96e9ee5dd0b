// Ask from the find dialog over a real search helper (`quendral
// --index-helper`) whose model server for search by meaning cannot turn the
// question into a vector: it has stopped, lacks the model, or never
// answers. The list says meaning has stopped and why; Ask says that the
// files could not be searched, with the same reason, never that nothing in
// them is close to the question.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/dispatch.h"
#include "app/find/find_link.h"
#include "app/find/find_worker.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/session.h"
#include "core/config/key_map.h"
#include "core/helper/helper_client.h"
#include "core/i18n/language.h"
#include "tests/find/find_dialog_driver.h"
#include "tests/support/fake_embed_server.h"
#include "tests/support/helper_process.h"
#include "tests/support/silent_model_server.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using testing::FakeEmbedServer;
using testing::FakeRequest;

bool reads(const std::string& screen, std::string_view text) { return screen.find(text) != std::string::npos; }

class AskWhenMeaningFails : public ::testing::Test, public testing::FindDialogDriver {
 protected:
  ~AskWhenMeaningFails() override { app.reset(); }

  // A helper of a home of its own and the program searching by meaning
  // with `engine` at `url`, the find dialog open as Ctrl+F opens it.
  void start(const std::string& engine, const std::string& url) {
    set_language("en-GB");
    env.only_home(program_home.path().string());
    home = std::make_unique<testing::HelperHome>();
    const auto docs = home->dir / "docs";
    std::filesystem::create_directories(docs);
    home->write_config("[search]\nname_roots = [\"" + docs.string() + "\"]\ntext = true\ntext_roots = [\"" +
                      docs.string() + "\"]\nmeaning = true\nmeaning_engine = \"" + engine + "\"\nmeaning_url = \"" +
                      url + "\"\nmeaning_model = \"bge-m3\"\nask_model = \"qwen3:8b\"\n");
    helper = std::make_unique<testing::HelperProcess>(*home);
    ASSERT_TRUE(testing::greet_helper(*home, *helper, status_line));

    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app = std::make_unique<App>(Looks(default_config(), *keys));
    SearchConfig& search = app->looks().config.search;
    search.name_roots = {docs.string()};
    search.text = true;
    search.text_roots = {docs.string()};
    search.meaning = true;
    search.meaning_engine = engine;
    search.meaning_url = url;
    search.meaning_model = "bge-m3";
    search.ask_model = "qwen3:8b";
    client = helper::make_helper_client(search, home->cache(), nullptr, [] { return false; });
    app->session().helper = client;
    start_find_worker(*app, helper_find_answerer(client));
    run_action(*app, Action::Search);
  }

  testing::ScratchDir program_home;
  testing::ScopedEnv env;
  std::unique_ptr<testing::HelperHome> home;
  std::unique_ptr<testing::HelperProcess> helper;
  testing::HelperLine status_line;
  helper::SharedHelperClient client;
};

TEST_F(AskWhenMeaningFails, AskSaysTheFilesCouldNotBeSearchedAndWhy) {
  // A server that stopped: nothing listens at its port any more.
  FakeEmbedServer stopped([](const FakeRequest&) { return std::pair{200, std::string("{}")}; });
  const std::string stopped_url = stopped.url() + "/v1";
  stopped.stop();
  // A server that answers all but the vectors of a model it lacks.
  FakeEmbedServer without_model([](const FakeRequest& r) -> std::pair<int, std::string> {
    if (r.head.find("/api/embed") != std::string::npos)
      return {404, R"({"error":"model \"bge-m3\" not found, try pulling it first"})"};
    if (r.head.find("/api/show") != std::string::npos) return {200, R"({"capabilities":["completion"]})"};
    return {200, "{}"};
  });
  testing::SilentModelServer silent;

  struct Case {
    const char* what;
    std::string engine;
    std::string url;
    std::string why;  // what the engine said
  };
  const Case cases[] = {
      {"the server stopped", "openai", stopped_url, stopped_url + ": Couldn't connect to server"},
      {"the server lacks the model", "ollama", without_model.url(),
       without_model.url() + " 404: model \"bge-m3\" not found, try pulling it first"},
      {"the server never answers", "openai", silent.url() + "/v1", silent.url() + "/v1: Timeout was reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    client.reset();
    helper.reset();
    start(c.engine, c.url);
    if (HasFatalFailure()) return;

    type("who wrote the report");
    ASSERT_TRUE(shown_within(15s, [](const std::string& s) { return reads(s, "Meaning has stopped: "); }))
        << last;
    EXPECT_TRUE(reads(last, "Meaning has stopped: " + c.url)) << last;

    press(KeyChord{ChordKey::named(ChordKey::Kind::Enter), false, true, false});  // Alt+Enter
    const auto& exchanges = app->session().ask.exchanges;
    ASSERT_TRUE(shown_within(20s, [&](const std::string&) { return exchanges.size() == 1 && exchanges[0].error; }))
        << last;
    EXPECT_EQ(exchanges[0].error, "Your files could not be searched by meaning: " + c.why);
    EXPECT_TRUE(reads(last, "Your files could not be searched by meaning: " + c.url)) << last;
    EXPECT_FALSE(reads(last, "Nothing in your files")) << last;
  }
}

}  // namespace
}  // namespace quendral
