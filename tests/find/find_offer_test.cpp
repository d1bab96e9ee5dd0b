// The find dialog's offer and the check of Ask's model, as the pump keeps
// them while the dialog is open: the advice comes from the shared look at
// stand-in servers, Enter on it saves its change in config.toml, and a
// changed ask_model is checked on a job of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/dispatch.h"
#include "app/find/find_dialog.h"
#include "app/find/find_link.h"
#include "app/find/find_rows.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/meaning/servers/server_look.h"
#include "tests/settings/settings_support.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/file_io.h"
#include "tests/support/server_places.h"

namespace quendral::testing {
namespace {

using Reason = helper::Off::Reason;

// An Ollama offering qwen3:14b, a chat model, with nothing loaded.
ModelServerAnswer ollama(const ModelServerRequest& r) {
  if (r.path == "/api/tags") return {200, R"({"models": [{"name": "qwen3:14b"}]})"};
  if (r.path == "/api/show") return {200, R"({"capabilities": ["completion"]})"};
  if (r.path == "/api/ps") return {200, R"({"models": []})"};
  return {404, "{}"};
}

class FindOffers : public ::testing::Test {
 protected:
  void SetUp() override {
    places.nvidia_smi("RTX, 12282");
    auto [tx, rx] = make_channel<FindWorkerRequest>();
    requests = std::move(rx);
    auto link = std::make_unique<FindLink>(std::move(tx));
    results = link->open();
    f.app.jobs().add(std::move(link));
    f.start_with_config("[search]\nmeaning = true\nask_model = \"builtin:qwen3-14b\"\nmeaning_url = \"" + server.url() +
                        "\"\n");
    // The look as the program's background look would leave it.
    (void)places.look_now();
  }
  FindDialog* dialog() {
    auto& slot = f.app.screens().modal;
    auto* find = slot ? slot->as<modal::Find>() : nullptr;
    return find ? &find->dialog : nullptr;
  }
  std::vector<FindRow> rows() { return find_result_rows(f.app, *dialog()); }
  FindLink& link() { return *f.app.jobs().find<FindLink>(); }

  FakeModelServer server{ollama};
  ServerPlaces places{{{11434, server.port()}}};
  SettingsFixture f;
  Receiver<FindWorkerRequest> requests;
  Sender<FindResultBatch> results;
};

TEST_F(FindOffers, AFasterServerModelIsOfferedAfterTheAskRowAndEnterSavesIt) {
  run_action(f.app, Action::Search);
  f.type("what is the rocket called?");
  f.app.jobs().pump(f.app);
  std::vector<FindRow> now = rows();
  ASSERT_GE(now.size(), 2u);
  EXPECT_EQ(now[0].kind, FindRow::Kind::Ask);
  ASSERT_EQ(now[1].kind, FindRow::Kind::Offer);
  EXPECT_EQ(now[1].offer.button, "Use qwen3:14b");
  EXPECT_EQ(now[1].offer.changes, (std::map<std::string, std::string>{{"ask_model", "qwen3:14b"}}));
  EXPECT_NE(buffer_text(f.draw(120, 30)).find("Qwen3 14B is slow here, on the processor · Enter: Use qwen3:14b"),
            std::string::npos)
      << buffer_text(f.draw(120, 30));

  f.press("Down");
  f.press("Enter");
  f.run_all();
  EXPECT_NE(read_file(f.config_file()).find("ask_model = \"qwen3:14b\""), std::string::npos) << read_file(f.config_file());
  EXPECT_EQ(f.app.looks().config.search.ask_model, "qwen3:14b");
  ASSERT_NE(dialog(), nullptr) << "the dialog stays open";
  // The advice is worked out again within a second: a server model needs none.
  link().offer_time.reset();
  f.app.jobs().pump(f.app);
  for (const FindRow& row : rows()) EXPECT_NE(row.kind, FindRow::Kind::Offer);
}

// The offer's row comes and goes above the results while the user reads
// them: the hit chosen stays chosen, and Enter opens it.
TEST_F(FindOffers, AHitChosenStaysChosenWhenTheOfferRowGoes) {
  std::filesystem::create_directories(f.dir / "notes");
  for (const char* name : {"rocket-a.txt", "rocket-b.txt"}) write_file(f.dir / "notes" / name, "x");
  run_action(f.app, Action::Search);
  f.type("what is the rocket called?");
  f.app.jobs().pump(f.app);
  helper::Found found;
  found.names.hits = {helper::Hit{f.dir / "notes" / "rocket-a.txt", false, {}, {}},
                      helper::Hit{f.dir / "notes" / "rocket-b.txt", false, {}, {}}};
  found.names.total = 2;
  results.send(FindResultBatch{link().generation_sent, found});
  f.app.jobs().pump(f.app);
  ASSERT_EQ(rows()[1].kind, FindRow::Kind::Offer);
  while (rows()[dialog()->cursor].kind != FindRow::Kind::Hit) f.press("Down");
  ASSERT_EQ(rows()[dialog()->cursor].hit.path, f.dir / "notes" / "rocket-a.txt");
  // A server model chosen elsewhere: the offer is gone at its next look.
  f.app.looks().config.search.ask_model = "qwen3:14b";
  link().offer_time.reset();
  f.app.jobs().pump(f.app);
  for (const FindRow& row : rows()) ASSERT_NE(row.kind, FindRow::Kind::Offer);
  EXPECT_EQ(rows()[dialog()->cursor].hit.path, f.dir / "notes" / "rocket-a.txt");
  f.press("Enter");
  ASSERT_EQ(dialog(), nullptr);
  f.run_all();  // the panel's listing of the hit's folder
  ASSERT_NE(f.app.panels().active_panel().current(), nullptr);
  EXPECT_EQ(f.app.panels().active_panel().current()->name, "rocket-a.txt");
}

TEST_F(FindOffers, TheAskModelIsCheckedOnAJobWheneverItChanges) {
  run_action(f.app, Action::Search);
  f.type("what is the rocket called?");
  f.app.jobs().pump(f.app);
  const std::size_t started = f.bodies.size();
  ASSERT_GE(started, 1u) << "no check started";
  EXPECT_EQ(f.app.session().ask.model_checked, "builtin:qwen3-14b");
  f.run_all();
  // The built-in model's files are not there: Ask says so in its row, and
  // the offer of a server model still follows.
  ASSERT_TRUE(f.app.session().ask.model_problem);
  EXPECT_NE(f.app.session().ask.model_problem->find("Qwen3 14B is not downloaded yet"), std::string::npos)
      << *f.app.session().ask.model_problem;
  std::vector<FindRow> now = rows();
  ASSERT_GE(now.size(), 2u);
  ASSERT_TRUE(now[0].reason);
  EXPECT_EQ(now[0].reason->reason, Reason::ask_model);
  EXPECT_EQ(now[1].kind, FindRow::Kind::Offer);

  // The same model is not checked again; a new one is.
  f.app.jobs().pump(f.app);
  EXPECT_TRUE(f.bodies.empty());
  f.app.looks().config.search.ask_model = "qwen3:14b";
  f.app.jobs().pump(f.app);
  EXPECT_FALSE(f.app.session().ask.model_problem) << "the problem of the model before is not cleared";
  ASSERT_FALSE(f.bodies.empty());
  f.run_all();
  EXPECT_EQ(f.app.session().ask.model_problem, "");
  EXPECT_FALSE(rows()[0].reason);

  // Nothing is checked with the dialog closed.
  f.press("Esc");
  ASSERT_EQ(dialog(), nullptr);
  f.app.looks().config.search.ask_model = "builtin:qwen3-4b";
  f.app.jobs().pump(f.app);
  EXPECT_TRUE(f.bodies.empty());
}

// While the check of Ask's model stands at a problem, asking starts no
// question, from the list or from the Ask view: the answer pane says what
// is wrong with the model instead of answering.
TEST_F(FindOffers, AModelWithAProblemStartsNoQuestion) {
  struct Case {
    Action opens;
    const char* key;
  } cases[] = {{Action::Search, "Alt+Enter"}, {Action::Ask, "Enter"}};
  for (const Case& c : cases) {
    run_action(f.app, c.opens);
    f.type("what is the invoice about?");
    f.app.jobs().pump(f.app);
    f.run_all();
    ASSERT_TRUE(f.app.session().ask.model_problem) << c.key;
    f.press(c.key);
    f.run_all();
    EXPECT_TRUE(f.app.session().ask.exchanges.empty()) << c.key << ": a question was started";
    ASSERT_NE(dialog(), nullptr) << c.key;
    EXPECT_EQ(dialog()->pane, FindPane::Answer) << c.key;
    const std::string shown = buffer_text(f.draw(120, 30));
    EXPECT_NE(shown.find("Qwen3 14B is not downloaded yet"), std::string::npos) << c.key << "\n" << shown;
    f.app.screens().modal.reset();
  }
}

}  // namespace
}  // namespace quendral
