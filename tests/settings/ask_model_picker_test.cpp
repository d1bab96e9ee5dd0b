// The picker of Ask's model on the Settings screen: the chat models of the
// configured server and the built-in models, from the shared look at
// stand-in servers, each group under its heading, chosen with the keys.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/ask_model_list.h"
#include "app/settings/settings_actions.h"
#include "app/shell/looks.h"
#include "core/config/named_settings.h"
#include "core/i18n/render.h"
#include "core/models/chat_speed.h"
#include "core/meaning/servers/server_look.h"
#include "tests/settings/settings_support.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/file_io.h"
#include "tests/support/server_places.h"

namespace quendral::testing {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An Ollama with a chat model and a model that only embeds.
ModelServerAnswer ollama(const ModelServerRequest& r) {
  if (r.path == "/api/tags") return {200, R"({"models": [{"name": "nomic-embed-text"}, {"name": "qwen3:14b"}]})"};
  if (r.path == "/api/show")
    return {200, r.body.find("nomic") != std::string::npos ? R"({"capabilities": ["embedding"]})"
                                                          : R"({"capabilities": ["completion"]})"};
  if (r.path == "/api/ps") return {200, R"({"models": []})"};
  return {404, "{}"};
}

TEST(AskModelPicker, TheServersChatModelsAndTheBuiltInOnesAreChosenWithTheKeys) {
  FakeModelServer server(ollama);
  ServerPlaces places({{11434, server.port()}});
  places.nvidia_smi("RTX, 12282");
  SettingsFixture f;
  const std::string host = "localhost:" + std::to_string(server.port());
  f.start_with_config("[search]\nmeaning = true\nmeaning_url = \"http://" + host + "\"\n");
  (void)places.look_now();

  open_settings_screen(f.app, "ask_model");
  f.press("Enter");
  ASSERT_TRUE(std::holds_alternative<edit::Picking>(f.screen()->edit));
  const std::string shown = buffer_text(f.draw(200, 60));
  EXPECT_TRUE(has(shown, "On Ollama at " + host + " · on the graphics card (RTX)")) << shown;
  EXPECT_TRUE(has(shown, "( ) qwen3:14b [recommended]")) << shown;
  EXPECT_FALSE(has(shown, "( ) nomic-embed-text")) << "a model that only embeds cannot answer";
  EXPECT_TRUE(has(shown, "Built in · on the CPU")) << shown;
  // A server on the card makes every built-in model slow here.
  EXPECT_TRUE(has(shown, "( ) Qwen3 1.7B · ")) << shown;
  EXPECT_TRUE(has(shown, "downloaded from the model hub when chosen [slow here]")) << shown;
  EXPECT_TRUE(has(shown, "Another model…")) << shown;

  // The highlight starts on Off, the value now; the top of the list is the
  // server's model, past its heading.
  f.press("PageUp");
  f.press("Enter");
  EXPECT_EQ(f.app.looks().config.search.ask_model, "qwen3:14b");
  EXPECT_TRUE(has(read_file(f.config_file()), "ask_model = \"qwen3:14b\"")) << read_file(f.config_file());
}

TEST(AskModelPicker, AServerThatDoesNotAnswerOffersTheSetUp) {
  ServerPlaces places;  // nothing listens anywhere
  places.nvidia_smi("");
  SettingsFixture f;
  f.start_with_config("[search]\nmeaning = true\n");
  (void)places.look_now();

  open_settings_screen(f.app, "ask_model");
  f.press("Enter");
  const std::string shown = buffer_text(f.draw(200, 60));
  EXPECT_TRUE(has(shown, "Ollama does not answer at localhost:11434: Set up a server…")) << shown;
  EXPECT_TRUE(has(shown, "( ) Qwen3 1.7B")) << shown;
}

// A built-in Ask model on a machine whose configured Ollama runs on the
// card: the Finding files area advises the server's model under the Ask
// settings and on Ask's status line, and Enter on the advice saves it.
TEST(AskModelPicker, TheAdviceFromTheLookIsShownAndEnterTakesIt) {
  FakeModelServer server(ollama);
  ServerPlaces places({{11434, server.port()}});
  places.nvidia_smi("RTX, 12282");
  SettingsFixture f;
  const std::string host = "localhost:" + std::to_string(server.port());
  f.start_with_config("[search]\nmeaning = true\nmeaning_url = \"http://" + host +
                      "\"\nask_model = \"builtin:qwen3-4b\"\n");
  (void)places.look_now();

  open_settings_screen(f.app, "ask_model");
  const std::vector<SettingsRow> rows = f.rows();
  std::size_t advice_at = rows.size(), ask_at = rows.size(), models_at = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind == RowKind::Advice) advice_at = i;
    if (rows[i].kind == RowKind::Setting && rows[i].setting->name == "ask_context") ask_at = i;
    if (settings_row_key(rows[i]) == "head:models") models_at = i;
  }
  ASSERT_LT(advice_at, rows.size());
  EXPECT_GT(advice_at, ask_at);
  EXPECT_LT(advice_at, models_at);
  EXPECT_TRUE(rows[advice_at].advice->about_ask);

  const std::string shown = buffer_text(f.draw(240, 80));
  // How slow the built-in model is here depends on whether its speed was measured.
  EXPECT_TRUE(has(shown, "! Qwen3 4B Instruct ")) << shown;
  EXPECT_TRUE(has(rows[advice_at].title, "qwen3:14b on Ollama")) << rows[advice_at].title;
  EXPECT_TRUE(has(rows[advice_at].title, "your graphics card (RTX)")) << rows[advice_at].title;
  EXPECT_TRUE(has(shown, "[Use qwen3:14b]")) << shown;

  f.screen()->cursor = advice_at;
  f.press("Enter");
  EXPECT_EQ(f.app.looks().config.search.ask_model, "qwen3:14b") << f.screen()->message.value_or("");
  EXPECT_TRUE(has(read_file(f.config_file()), "ask_model = \"qwen3:14b\"")) << read_file(f.config_file());
  // Advice about Ask that no longer applies is gone.
  for (const SettingsRow& row : f.rows()) EXPECT_FALSE(row.kind == RowKind::Advice && row.advice->about_ask);
}

// The server the settings name is looked at by the screen's keys, wherever
// it listens: at an address of its own (as the set-up's "A server on
// another machine" writes it) beside the seven places, and only once when
// it is one of them. F12, "/" to the chat model, Enter on it: the picker
// shows the server's models, the chosen one marked.
TEST(AskModelPicker, TheConfiguredServerIsLookedAtWhereverItListens) {
  const auto good_ollama = [](const ModelServerRequest& r) -> ModelServerAnswer {
    if (r.path == "/api/tags") return {200, R"({"models": [{"name": "good:latest"}, {"name": "qwen3:8b"}]})"};
    if (r.path == "/api/show") return {200, R"({"capabilities": ["completion"]})"};
    if (r.path == "/api/ps") return {200, R"({"models": []})"};
    return {404, "{}"};
  };
  for (const bool at_ollamas_place : {false, true}) {
    SCOPED_TRACE(at_ollamas_place ? "at Ollama's place" : "at a place of its own");
    FakeModelServer server(good_ollama);
    ServerPlaces places(at_ollamas_place ? std::map<std::uint16_t, std::uint16_t>{{11434, server.port()}}
                                         : std::map<std::uint16_t, std::uint16_t>{});
    places.nvidia_smi("");
    ServerPlaces::wait_for_background_look();
    SettingsFixture f;
    f.start_with_config("[search]\nmeaning = true\nmeaning_engine = \"ollama\"\nmeaning_url = \"" + server.url() +
                        "\"\nask_model = \"good:latest\"\n");

    open_settings_screen(f.app, "");  // F12
    f.type("/");
    f.type("chat model");
    f.press("Enter");
    f.press("Enter");
    ASSERT_TRUE(std::holds_alternative<edit::Picking>(f.screen()->edit));
    // The keys started a look for the server; the picker shows it once it is kept.
    const std::string chosen = "(\u2022) good:latest";
    std::string shown = buffer_text(f.draw(200, 60));
    for (int i = 0; i < 500 && !has(shown, chosen); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      shown = buffer_text(f.draw(200, 60));
    }
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_TRUE(has(shown, "On Ollama at " + host)) << shown;
    EXPECT_FALSE(has(shown, "does not answer")) << shown;
    EXPECT_TRUE(has(shown, chosen)) << shown;
    EXPECT_TRUE(has(shown, "( ) qwen3:8b")) << shown;
    ServerPlaces::wait_for_background_look();
    EXPECT_EQ(server.count("/api/tags"), 1) << "one look asks the server once";
  }
}

// Before the first look has finished, the heading carries the note and no
// set-up is offered yet.
TEST(AskModelPicker, BeforeTheFirstLookTheHeadingSaysLoading) {
  SearchConfig search = default_search_config();
  const std::vector<Choice> choices = server_model_choices(model_server_summary(search, nullptr, std::nullopt), false);
  ASSERT_FALSE(choices.empty());
  EXPECT_EQ(choices[0].value, kHeadChoice);
  EXPECT_TRUE(has(choices[0].label, "(Loading…)")) << choices[0].label;
  for (const Choice& choice : choices) EXPECT_NE(choice.value, kSetupChoice);
}

// The rows of the two Ask settings name their value as the picker's entry
// does: a model a server lists with its marks, a built-in one with its
// size, "Off" and "Same as Ask" for no value, a typed name as typed.
TEST(AskModelPicker, TheRowsNameTheValueAsThePickerDoes) {
  struct Case {
    std::string setting;
    std::string value;
    std::string shown;
  };
  const Case cases[] = {
      {"ask_model", "qwen3:14b", "qwen3:14b [recommended]"},
      {"ask_model", "builtin:qwen3-1.7b", "Qwen3 1.7B · "},
      {"ask_model", "", "Off"},
      {"ask_model", "mistral:7b", "mistral:7b"},
      {"ask_code_model", "", "Same as Ask"},
      {"ask_code_model", "qwen3:14b", "qwen3:14b"},
  };
  FakeModelServer server(ollama);
  ServerPlaces places({{11434, server.port()}});
  places.nvidia_smi("RTX, 12282");
  for (const Case& c : cases) {
    SettingsFixture f;
    const std::string host = "localhost:" + std::to_string(server.port());
    f.start_with_config("[search]\nmeaning = true\nmeaning_url = \"http://" + host + "\"\n" + c.setting + " = \"" +
                        c.value + "\"\n");
    (void)places.look_now();
    open_settings_screen(f.app, c.setting);
    const std::string label = render(setting_label(c.setting));
    const term::Buffer drawn = f.draw(200, 60);
    bool named = false;
    for (std::uint16_t y = 0; y < drawn.area().height; ++y) {
      const std::string line = buffer_row(drawn, y);
      named |= has(line, label) && has(line, c.shown);
    }
    EXPECT_TRUE(named) << c.setting << " = \"" << c.value << "\"\n" << buffer_text(drawn);
  }
}

// The built-in chat models' speed is measured on a job: opening the picker
// starts it and the key comes back at once; once the job has told its
// figure, the picker shows the time to the first word.
TEST(AskModelPicker, TheSpeedIsMeasuredOnAJobOfItsOwn) {
  if (chat_speed_known()) GTEST_SKIP() << "measured earlier in this process";
  ServerPlaces places;  // no model server anywhere
  places.nvidia_smi("");
  SettingsFixture f;
  f.start_with_config("[search]\nmeaning = true\n");
  (void)places.look_now();

  open_settings_screen(f.app, "ask_model");
  f.press("Enter");
  ASSERT_TRUE(std::holds_alternative<edit::Picking>(f.screen()->edit));
  // The key came back at once: the measurement waits on its job's thread.
  EXPECT_FALSE(chat_speed_known());
  const std::size_t held = f.bodies.size();
  ASSERT_GE(held, 1u);
  EXPECT_FALSE(has(buffer_text(f.draw(200, 60)), "to the first word"));

  // Opened again while the job runs: no second measurement.
  f.press("Escape");
  f.press("Enter");
  ASSERT_TRUE(std::holds_alternative<edit::Picking>(f.screen()->edit));
  EXPECT_EQ(f.bodies.size(), held);

  f.run_all();
  ASSERT_TRUE(chat_speed_known());
  ASSERT_TRUE(chat_speed_if_measured());
  const std::string shown = buffer_text(f.draw(200, 60));
  EXPECT_TRUE(has(shown, "s to the first word")) << shown;
  // Known now: opening the picker starts nothing more.
  f.press("Escape");
  f.press("Enter");
  EXPECT_TRUE(f.bodies.empty());
}

}  // namespace
}  // namespace quendral
