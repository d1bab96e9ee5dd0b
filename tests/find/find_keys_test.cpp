// The find dialog's keys and the pump's taking of results, on an App whose
// find worker is a channel the test reads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/key_entry.h"
#include "app/find/find_dialog.h"
#include "app/find/find_link.h"
#include "app/find/find_rows.h"
#include "app/find/find_steps.h"
#include "app/replace/replace_dialog.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/shell/shell_request.h"
#include "app/shell/worker_job.h"
#include "app/term/buffer.h"
#include "app/viewer/viewer_screen.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "core/index/name_index_handle.h"
#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/support/fake_helper.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reason = helper::Off::Reason;

KeyChord named(ChordKey::Kind kind, bool alt = false, bool shift = false) {
  return KeyChord{ChordKey::named(kind), false, alt, shift};
}
KeyChord ch(char32_t c, bool ctrl = false) { return KeyChord{ChordKey::ch(c), ctrl, false, false}; }

App app_with_default_keys() {
  Result<KeyMap> keys = build_key_map(default_key_table());
  EXPECT_TRUE(keys.ok());
  return App(Looks(default_config(), keys.ok() ? *keys : KeyMap{}));
}

class FindKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    env.only_home(scratch.path().string());
    app.panels().listing_wait = 10s;
    auto [tx, rx] = make_channel<FindWorkerRequest>();
    requests = std::move(rx);
    auto link = std::make_unique<FindLink>(std::move(tx));
    results = link->open();
    app.jobs().add(std::move(link));
  }
  FindLink& link() { return *app.jobs().find<FindLink>(); }
  FindDialog* dialog() {
    auto& slot = app.screens().modal;
    auto* find = slot ? slot->as<modal::Find>() : nullptr;
    return find ? &find->dialog : nullptr;
  }
  // The requests the worker was sent since the last call (the pass's end
  // sends what is left).
  std::vector<FindWorkerRequest> sent() {
    app.jobs().pump(app);
    std::vector<FindWorkerRequest> out;
    while (auto r = requests.try_recv()) out.push_back(*r);
    return out;
  }
  // One key in a pass of the run loop.
  void press(const KeyChord& key) {
    route_dialog_key(app, key);
    app.jobs().pump(app);
  }
  void type(std::string_view text) {
    for (char c : text) press(ch(static_cast<unsigned char>(c)));
  }
  void answer(std::uint64_t generation, helper::Found found) {
    results.send(FindResultBatch{generation, std::move(found)});
    app.jobs().pump(app);
  }
  // The open screen as drawn at 120x30, after a pass of the run loop.
  std::string screen() {
    app.jobs().pump(app);
    term::Buffer buffer(term::Rect{0, 0, 120, 30});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string text;
    for (std::uint16_t y = 0; y < 30; ++y) text += buffer.row_text(y) + "\n";
    return text;
  }
  // Until the viewer F3 opened stands in front (ten seconds at most).
  bool viewer_opened() {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!(app.screens().modal && app.screens().modal->is<modal::ViewerScreen>()) &&
           std::chrono::steady_clock::now() < until) {
      app.jobs().pump(app);
      std::this_thread::sleep_for(5ms);
    }
    return app.screens().modal && app.screens().modal->is<modal::ViewerScreen>();
  }

  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  App app = app_with_default_keys();
  Receiver<FindWorkerRequest> requests;
  Sender<FindResultBatch> results;
};

TEST_F(FindKeys, TypingSendsTheWholeQueryWithNewGenerations) {
  run_action(app, Action::Search);
  ASSERT_NE(dialog(), nullptr);
  type("text:ab");
  const std::vector<FindWorkerRequest> got = sent();
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got.back().find.query, "text:ab");
  EXPECT_EQ(got.back().generation, 7u);
  EXPECT_EQ(got.back().find.kind, helper::FindKind::all);
  EXPECT_EQ(got.back().find.rows, app.looks().config.search.max_results);  // the prefix names in_files
  EXPECT_FALSE(got.back().find.scope);

  press(ch(U'u', true));
  EXPECT_EQ(dialog()->query, "");
  ASSERT_EQ(sent().size(), 1u);
  type("x");
  EXPECT_EQ(sent().back().find.rows, 5u);

  press(named(ChordKey::Kind::Backspace));
  EXPECT_EQ(sent().size(), 1u);
  press(named(ChordKey::Kind::Backspace));  // nothing left to remove
  EXPECT_TRUE(sent().empty());
}

// Keys typed ahead are all handled in one pass: the worker gets one request,
// the newest, and only its answer is taken.
TEST_F(FindKeys, KeysOfOnePassSendOneRequest) {
  run_action(app, Action::Search);
  sent();
  for (char c : std::string_view("zebra")) route_dialog_key(app, ch(static_cast<unsigned char>(c)));
  EXPECT_FALSE(requests.try_recv().has_value());  // nothing leaves before the pass ends
  const std::vector<FindWorkerRequest> got = sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].find.query, "zebra");
  EXPECT_EQ(got[0].generation, link().generation_sent);

  helper::Found found;
  found.names.hits = {helper::Hit{"/d/zebra-notes.txt", false, {}, {}}};
  found.names.total = 1;
  answer(got[0].generation - 1, found);
  EXPECT_TRUE(dialog()->results.names.hits.empty());
  answer(got[0].generation, found);
  EXPECT_EQ(dialog()->results, found);
}

TEST_F(FindKeys, ResultsOfAnOlderRequestAreIgnored) {
  run_action(app, Action::Search);
  type("zebra");
  sent();
  helper::Found found;
  found.names.hits = {helper::Hit{"/d/zebra-notes.txt", false, {}, {}}};
  found.names.total = 1;
  answer(4, found);
  EXPECT_EQ(link().generation_seen, 4u);
  EXPECT_TRUE(dialog()->results.names.hits.empty());
  answer(5, found);
  EXPECT_EQ(dialog()->results, found);
  EXPECT_EQ(dialog()->cursor, 1u);  // the first hit, below its header
}

TEST_F(FindKeys, AQuestionPutsTheCursorOnTheAskRow) {
  run_action(app, Action::Search);
  type("where is the invoice?");
  helper::Found found;
  found.names.hits = {helper::Hit{"/d/invoice.pdf", false, {}, {}}};
  dialog()->cursor = 3;
  answer(link().generation_sent, found);
  EXPECT_EQ(dialog()->cursor, 0u);
  EXPECT_EQ(find_result_rows(app, *dialog())[0].kind, FindRow::Kind::Ask);
}

// Batches keep coming for one query (the helper sends its groups as they
// are ready, and searches again when its state changes): the row the user
// went to stays chosen, so Enter acts on what the screen showed; a new
// query starts from the top again.
TEST_F(FindKeys, LaterResultsForTheSameQueryKeepTheRowTheUserChose) {
  fs::create_directories(scratch.path() / "d");
  for (const char* name : {"zebra-a", "zebra-b", "zebra-c"}) std::ofstream(scratch.path() / "d" / name) << "x";
  const auto hit = [&](const char* name) { return helper::Hit{scratch.path() / "d" / name, false, {}, {}}; };
  run_action(app, Action::Search);
  type("zebra");
  helper::Found found;
  found.names.hits = {hit("zebra-a"), hit("zebra-b")};
  found.names.total = 2;
  answer(link().generation_sent, found);
  press(named(ChordKey::Kind::Down));
  ASSERT_EQ(find_result_rows(app, *dialog())[dialog()->cursor].hit.path, scratch.path() / "d" / "zebra-b");
  found.names.hits = {hit("zebra-c"), hit("zebra-a"), hit("zebra-b")};
  found.names.total = 3;
  answer(link().generation_sent, found);
  EXPECT_EQ(find_result_rows(app, *dialog())[dialog()->cursor].hit.path, scratch.path() / "d" / "zebra-b");
  // A row that is gone leaves the choice to the new results.
  found.names.hits = {hit("zebra-c"), hit("zebra-a")};
  found.names.total = 2;
  answer(link().generation_sent, found);
  EXPECT_EQ(dialog()->cursor, 1u);
  // A changed query starts from its first hit, whatever was chosen before.
  press(named(ChordKey::Kind::Down));
  type("-");
  answer(link().generation_sent, found);
  EXPECT_EQ(dialog()->cursor, 1u);
  press(named(ChordKey::Kind::Down));
  answer(link().generation_sent, found);
  press(named(ChordKey::Kind::Enter));
  ASSERT_EQ(dialog(), nullptr);
  ASSERT_NE(app.panels().active_panel().current(), nullptr);
  EXPECT_EQ(app.panels().active_panel().current()->name, "zebra-a");
}

TEST_F(FindKeys, PanesTabAndTheCloseKey) {
  run_action(app, Action::Search);
  type("text:foo");
  sent();
  press(named(ChordKey::Kind::Tab));
  EXPECT_EQ(dialog()->kind, QueryKind::Names);
  EXPECT_EQ(dialog()->query, "foo");
  EXPECT_EQ(sent().size(), 1u);

  // Alt+Enter on an empty query: the kind ask and the answer pane.
  press(ch(U'u', true));
  sent();
  press(named(ChordKey::Kind::Enter, true));
  EXPECT_EQ(dialog()->kind, QueryKind::Ask);
  EXPECT_EQ(dialog()->pane, FindPane::Answer);
  sent();
  // Typing and Backspace in the answer pane send nothing.
  type("why");
  press(named(ChordKey::Kind::Backspace));
  EXPECT_EQ(dialog()->query, "wh");
  EXPECT_TRUE(sent().empty());

  press(named(ChordKey::Kind::Esc));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->pane, FindPane::List);
  EXPECT_EQ(dialog()->kind, QueryKind::All);
  EXPECT_EQ(sent().size(), 1u);

  press(KeyChord{ChordKey::f(1)});
  EXPECT_EQ(dialog()->pane, FindPane::Syntax);
  press(named(ChordKey::Kind::Esc));
  EXPECT_EQ(dialog()->pane, FindPane::List);
  press(named(ChordKey::Kind::Esc));
  EXPECT_EQ(dialog(), nullptr);
}

// The syntax help stands until a key changes the query: that key searches
// and the list shows what it finds. A key that changes nothing leaves the
// help.
TEST_F(FindKeys, AKeyThatChangesTheQueryLeavesTheSyntaxHelpForTheResults) {
  run_action(app, Action::Search);
  type("alph");
  sent();
  const std::pair<const char*, KeyChord> edits[] = {
      {"a typed letter", ch(U'a')}, {"Backspace", named(ChordKey::Kind::Backspace)}, {"Ctrl+U", ch(U'u', true)}};
  for (const auto& [what, key] : edits) {
    SCOPED_TRACE(what);
    press(KeyChord{ChordKey::f(1)});
    ASSERT_NE(dialog(), nullptr);
    ASSERT_EQ(dialog()->pane, FindPane::Syntax);
    EXPECT_TRUE(sent().empty());
    press(key);
    ASSERT_EQ(dialog()->pane, FindPane::List);
    EXPECT_EQ(sent().size(), 1u);
  }
  press(KeyChord{ChordKey::f(1)});
  press(named(ChordKey::Kind::Backspace));  // the query is empty already
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->pane, FindPane::Syntax);
  EXPECT_TRUE(sent().empty());
}

TEST_F(FindKeys, TheFindKeyInTheDialogLimitsItToThePanelsFolder) {
  run_action(app, Action::SearchText);
  EXPECT_EQ(dialog()->kind, QueryKind::InFiles);
  app.panels().active_panel().path = scratch.path();
  type("a");
  sent();
  press(KeyChord{ChordKey::ch(U'f'), true, false, false});  // Ctrl+F, the find key
  const std::vector<FindWorkerRequest> got = sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].find.scope, scratch.path());
  EXPECT_EQ(got[0].find.kind, helper::FindKind::in_files);
  EXPECT_TRUE(dialog()->only_here);
}

TEST_F(FindKeys, EnterOnAHitGoesToItAndClosesTheDialog) {
  fs::create_directories(scratch.path() / "docs" / "sub");
  std::ofstream(scratch.path() / "docs" / "zebra-notes.txt") << "quokka";
  run_action(app, Action::Search);
  type("sub");
  helper::Found found;
  found.names.hits = {helper::Hit{scratch.path() / "docs" / "sub", true, {}, {}}};
  found.names.total = 1;
  answer(link().generation_sent, found);
  press(named(ChordKey::Kind::Enter));
  EXPECT_EQ(dialog(), nullptr);
  const Panel& panel = app.panels().active_panel();
  EXPECT_EQ(panel.path, scratch.path() / "docs");
  ASSERT_NE(panel.current(), nullptr);
  EXPECT_EQ(panel.current()->name, "sub");
}

// The index lists a hit whose file was deleted since (its folder with it,
// or a file found by its words): Enter, F3 and F4 say that it is no longer
// there, the dialog staying for another hit and the panel where it was; F4
// runs no editor of the user's, which would start an empty file there.
TEST_F(FindKeys, AHitThatIsNoLongerThereIsSaidSoByEnterViewAndEdit) {
  env.set("EDITOR", "true").unset("VISUAL");
  const fs::path docs = scratch.path() / "docs";
  const fs::path file = docs / "zebra-notes.txt";
  const std::string gone = " is no longer there: it was deleted or moved after it was found";
  struct Case {
    const char* what;
    bool by_words;
    fs::path removed;
    std::string said;
  };
  const Case cases[] = {
      {"a name hit, its file removed", false, file, file.string() + gone},
      {"a name hit, its folder removed", false, docs,
       file.string() + " is no longer there, nor is its folder " + docs.string()},
      {"a hit by its words, its file removed", true, file, file.string() + gone},
  };
  const auto key = [&](const char* chord) {
    handle_key_event(app, *parse_key_chord(chord));
    app.jobs().pump(app);
  };
  for (const Case& c : cases) {
    fs::create_directories(docs);
    testing::write_file(file, "a zebra crossing\n");
    const fs::path panel_was = app.panels().active_panel().path;
    key("Alt+F7");
    ASSERT_NE(dialog(), nullptr) << c.what;
    type("zebra");
    helper::Found found;
    helper::Group& group = c.by_words ? found.in_files : found.names;
    group.hits = {helper::Hit{file, false,
                              c.by_words ? std::optional<std::string>("a \x01zebra\x02 crossing") : std::nullopt, {}}};
    group.total = 1;
    answer(link().generation_sent, found);
    ASSERT_EQ(find_result_rows(app, *dialog())[dialog()->cursor].hit.path, file) << c.what;
    fs::remove_all(c.removed);

    for (const char* chord : {"Enter", "F3", "F4"}) {
      key(chord);
      ASSERT_NE(dialog(), nullptr) << c.what << ", " << chord;
      EXPECT_EQ(app.input().status_line.value_or(""), c.said) << c.what << ", " << chord;
      EXPECT_EQ(app.panels().active_panel().path, panel_was) << c.what << ", " << chord;
      EXPECT_FALSE(has_terminal_request(app.input().terminal_request)) << c.what << ", " << chord;
    }
    key("Esc");
    EXPECT_EQ(dialog(), nullptr) << c.what;
  }

  // A source of Ask's last answer that was deleted: Enter stays there too,
  // and the conversation with it.
  key("Alt+F7");
  app.session().ask.exchanges.push_back(AskExchange{"where?", {file}, {}, {}, {}, {}});
  key("Tab");
  key("Tab");
  key("Tab");
  key("Tab");
  ASSERT_EQ(dialog()->pane, FindPane::Answer);
  key("Enter");
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(app.input().status_line.value_or(""), file.string() + gone);
  EXPECT_EQ(app.session().ask.exchanges.size(), 1u);
}

// F3 and F4 on a hit inside an archive do what they do on the member in
// the panel: F3 views a copy of it, the dialog waiting behind the viewer
// and back when it closes; F4 says how to copy it out, the dialog staying.
TEST_F(FindKeys, ViewAndEditOnAHitInsideAnArchiveActAsInThePanel) {
  const fs::path archives = scratch.path() / "archives";
  fs::create_directories(archives / "src");
  testing::write_file(archives / "stuff.zip", testing::zip_bytes({{"member_wombat.txt", "a wombat inside\n"}}));
  testing::write_file(archives / "src" / "member_wombat.txt", "a wombat inside\n");
  const std::string tar = "tar -C '" + (archives / "src").string() + "' -czf '" +
                          (archives / "stuff.tar.gz").string() + "' member_wombat.txt";
  ASSERT_EQ(std::system(tar.c_str()), 0);
  for (const char* archive : {"stuff.zip", "stuff.tar.gz"}) {
    const fs::path member = archives / archive / "member_wombat.txt";
    app.input().status_line.reset();
    run_action(app, Action::Search);
    type("wombat");
    helper::Found found;
    found.names.hits = {helper::Hit{member, false, {}, {}}};
    found.names.total = 1;
    answer(link().generation_sent, found);
    ASSERT_EQ(find_result_rows(app, *dialog())[dialog()->cursor].hit.path, member);

    press(KeyChord{ChordKey::f(4), false, false, false});
    EXPECT_EQ(app.input().status_line, std::string(archive) + " is an archive: F5 copies this file out of it");
    ASSERT_NE(dialog(), nullptr) << archive;

    app.input().status_line.reset();
    press(KeyChord{ChordKey::f(3), false, false, false});
    ASSERT_TRUE(viewer_opened()) << archive << ": " << app.input().status_line.value_or("");
    const auto* viewer = app.screens().modal->as<modal::ViewerScreen>();
    EXPECT_EQ(viewer->viewer.path.filename(), "member_wombat.txt") << archive;
    EXPECT_EQ(testing::read_file(viewer->viewer.path), "a wombat inside\n") << archive;
    press(named(ChordKey::Kind::Esc));
    ASSERT_NE(dialog(), nullptr) << archive << ": the dialog is not back after the viewer";
    app.screens().modal.reset();
  }
}

// The files about the words come in a second answer; one that comes while
// F3's viewer stands over the dialog is shown when the dialog is back, not
// lost behind a "looking for files about it" that never ends.
TEST_F(FindKeys, FilesAboutTheWordsThatCameWhileTheViewerWasOpenAreShownAfterIt) {
  const fs::path wombat = scratch.path() / "wombat.txt";
  const fs::path burrows = scratch.path() / "burrows.txt";
  testing::write_file(wombat, "a wombat\n");
  testing::write_file(burrows, "digging animals\n");
  run_action(app, Action::Search);
  type("wombat");
  const std::uint64_t generation = link().generation_sent;
  helper::Found first;
  first.names.hits = {helper::Hit{wombat, false, {}, {}}};
  first.names.total = 1;
  first.about_later = true;
  answer(generation, first);
  ASSERT_NE(screen().find("Looking for files about it"), std::string::npos);

  press(KeyChord{ChordKey::f(3), false, false, false});
  ASSERT_TRUE(viewer_opened());
  helper::Found whole = first;
  whole.about_later = false;
  whole.about.hits = {helper::Hit{burrows, false, "digging animals", 0.8f}};
  whole.about.total = 1;
  answer(generation, whole);

  press(named(ChordKey::Kind::Esc));
  ASSERT_NE(dialog(), nullptr);
  const std::string text = screen();
  EXPECT_EQ(text.find("Looking for files about it"), std::string::npos) << text;
  EXPECT_NE(text.find("burrows.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("wombat.txt"), std::string::npos) << text;
}

TEST_F(FindKeys, EnterOnMoreShowsTheWholeGroup) {
  run_action(app, Action::Search);
  type("report");
  helper::Found found;
  for (int i = 0; i < 7; ++i) found.names.hits.push_back(helper::Hit{"/d/report" + std::to_string(i), false, {}, {}});
  found.names.total = 7;
  answer(link().generation_sent, found);
  sent();
  press(named(ChordKey::Kind::PageDown));
  EXPECT_EQ(find_result_rows(app, *dialog())[dialog()->cursor].kind, FindRow::Kind::More);
  press(named(ChordKey::Kind::Enter));
  EXPECT_EQ(dialog()->kind, QueryKind::Names);
  const std::vector<FindWorkerRequest> got = sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].find.rows, app.looks().config.search.max_results);
}

// The row under a group's first hits says what Enter shows: all the rest,
// or, past Most hits, as many as the list of the group's own kind holds.
TEST_F(FindKeys, TheMoreRowSaysHowManyEnterShows) {
  app.looks().config.search.max_results = 10;
  const struct Case {
    std::uint64_t total;
    std::string row;
  } cases[] = {{10, "5 more: Enter shows them all"}, {50'000, "49995 more: Enter shows the first 10"}};
  for (const Case& c : cases) {
    run_action(app, Action::Search);
    type("report");
    helper::Found found;
    for (int i = 0; i < 5; ++i) found.names.hits.push_back(helper::Hit{"/d/report" + std::to_string(i), false, {}, {}});
    found.names.total = c.total;
    answer(link().generation_sent, found);
    term::Buffer buffer(term::Rect{0, 0, 120, 30});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string screen;
    for (std::uint16_t y = 0; y < 30; ++y) screen += buffer.row_text(y) + "\n";
    EXPECT_NE(screen.find(c.row), std::string::npos) << c.row << "\n" << screen;
    EXPECT_EQ(screen.find(c.total > 10 ? "them all" : "the first"), std::string::npos) << screen;
    app.screens().modal.reset();
  }
}

TEST_F(FindKeys, DeleteDismissesTheAskNoticeOnly) {
  run_action(app, Action::Search);
  type("report 2024");
  answer(link().generation_sent, helper::Found{});
  dialog()->cursor = 0;  // the Ask row: meaning is off
  press(named(ChordKey::Kind::Delete));
  EXPECT_EQ(app.session().notices_dismissed, std::vector<std::string>{"find-ask"});
  EXPECT_TRUE(find_result_rows(app, *dialog()).empty());
}

TEST_F(FindKeys, AskWithoutReasonStartsItsJobAndEmptiesTheQuery) {
  app.looks().config.search.meaning = true;
  app.looks().config.search.ask_model = "builtin:small";
  run_action(app, Action::Search);
  type("report 2024");
  sent();
  press(named(ChordKey::Kind::Enter, true));
  ASSERT_EQ(app.session().ask.exchanges.size(), 1u);
  EXPECT_EQ(app.session().ask.exchanges[0].question, "report 2024");
  EXPECT_EQ(dialog()->query, "");
  EXPECT_EQ(dialog()->pane, FindPane::Answer);
  EXPECT_TRUE(sent().empty());
  // Closing from the list ends the conversation.
  press(named(ChordKey::Kind::Esc));
  press(named(ChordKey::Kind::Esc));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(app.session().ask.exchanges.empty());
  EXPECT_TRUE(app.session().ask.stop.requested());
}

// While the dialog takes a question for a model server, libcurl is opened
// once, on a worker, ahead of Enter; stepping back to the list lets it go.
// A built-in model answers without it.
TEST_F(FindKeys, TheAskPaneOpensTheChatClientOnceAhead) {
  struct Case {
    const char* model;
    bool opens;
  } cases[] = {{"qwen3:8b", true}, {"builtin:qwen3-4b", false}};
  for (const Case& c : cases) {
    app.looks().config.search.meaning = true;
    app.looks().config.search.ask_model = c.model;
    app.session().ask.model_checked = c.model;  // checked when the dialog last opened
    // The first body whose job is the client's opening, apart from the
    // rest (the offer's own jobs).
    std::vector<std::function<void()>> openings, others;
    app.jobs().set_launcher([&](std::function<void()> body) {
      const WorkerJob* worker = app.jobs().find<WorkerJob>();
      const bool opening = worker != nullptr && worker->label() == "Ask client" && openings.empty();
      (opening ? openings : others).push_back(std::move(body));
    });
    run_action(app, Action::Ask);
    app.jobs().pump(app);
    const std::size_t started = others.size();
    type("What is the rocket called");
    EXPECT_EQ(others.size(), started) << c.model << ": typing started more jobs";
    const std::weak_ptr<OpenChatClient> open = app.session().ask.open_client;
    EXPECT_EQ(open.expired(), !c.opens) << c.model;
    if (c.opens) {
      ASSERT_EQ(openings.size(), 1u);
      openings[0]();
      openings.clear();
      ASSERT_FALSE(open.expired());
      EXPECT_NE(open.lock()->client, nullptr);
      press(named(ChordKey::Kind::Esc));
      ASSERT_NE(dialog(), nullptr);
      EXPECT_EQ(dialog()->pane, FindPane::List);
      EXPECT_TRUE(open.expired()) << "the client is kept after the pane is left";
    }
    app.screens().modal.reset();
    app.jobs().pump(app);
  }
}

// A build without the search set-up: the rows whose step is the set-up
// offer no step, and Enter on one says why instead of leaving without a word.
TEST_F(FindKeys, RowsOfferNoSetUpThatTheBuildLacks) {
  app.looks().actions.set(Feature::SearchSetup, false);
  run_action(app, Action::Search);
  type("report 2024");
  helper::Found found;
  found.off = {helper::Off::of(Reason::text_off), helper::Off::of(Reason::meaning_off),
               helper::Off::of(Reason::meaning_error)};
  answer(link().generation_sent, found);
  const std::vector<FindRow> rows = find_result_rows(app, *dialog());
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].kind, FindRow::Kind::Ask);
  term::Buffer buffer(term::Rect{0, 0, 120, 30});
  app.screens().modal->screen().draw(buffer, buffer.area(), app);
  std::string screen;
  for (std::uint16_t y = 0; y < 30; ++y) screen += buffer.row_text(y) + "\n";
  for (std::string_view step : {"Set up", "Turn on", "Fix", "setup-search"})
    EXPECT_EQ(screen.find(step), std::string::npos) << step << "\n" << screen;
  EXPECT_NE(screen.find("Del: not again"), std::string::npos) << screen;

  dialog()->cursor = 0;
  press(named(ChordKey::Kind::Enter));
  EXPECT_EQ(app.input().status_line, "Setting up search is not available in this build yet");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(app.input().terminal_request));
  EXPECT_EQ(dialog(), nullptr);
}

// Until the first index of names is built (the helper's, or the program's
// own while no helper answers), an empty answer is no "Nothing found": the
// dialog says it is still looking, and says nothing was found once the
// index is ready. The client's last status stays fresh, so that no refresh
// starts an index of the test's home.
TEST_F(FindKeys, AnEmptyAnswerWhileTheIndexIsBuiltSaysItIsStillLooking) {
  auto client = helper::make_helper_client(app.looks().config.search, scratch.path() / "cache", nullptr,
                                           [] { return false; });
  const auto settle = [&](NameIndexState state) {
    helper::Status status = helper::placeholder_status(*client);
    status.state = state;
    std::lock_guard hold(client->status_lock);
    client->status_cache = helper::CachedStatus{status, std::chrono::steady_clock::now() + std::chrono::hours(1)};
  };
  settle(NameIndexState::building);
  app.session().helper = client;
  run_action(app, Action::Search);
  type("file");
  answer(link().generation_sent, helper::Found{});
  auto screen = [&] {
    term::Buffer buffer(term::Rect{0, 0, 120, 30});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string text;
    for (std::uint16_t y = 0; y < 30; ++y) text += buffer.row_text(y) + "\n";
    return text;
  };
  std::string text = screen();
  EXPECT_NE(text.find("Still looking for “file”"), std::string::npos) << text;
  EXPECT_EQ(text.find("Nothing found"), std::string::npos) << text;

  settle(NameIndexState::ready);
  text = screen();
  EXPECT_NE(text.find("Nothing found for “file”."), std::string::npos) << text;
  EXPECT_EQ(text.find("Still looking"), std::string::npos) << text;
}

// Until the answer to the query typed comes, the dialog says it is
// searching: no "Nothing found" before any answer, and an earlier query's
// hits only for a moment, after which Enter does not go to them either.
TEST_F(FindKeys, AQueryNotAnsweredYetSaysItIsSearching) {
  run_action(app, Action::Search);
  type("zebra");
  std::string text = screen();
  EXPECT_NE(text.find("Searching for “zebra”…"), std::string::npos) << text;
  EXPECT_EQ(text.find("Nothing found"), std::string::npos) << text;
  helper::Found found;
  found.names.hits = {helper::Hit{"/d/zebra-notes.txt", false, {}, {}}};
  found.names.total = 1;
  answer(link().generation_sent, found);
  EXPECT_NE(screen().find("zebra-notes.txt"), std::string::npos);

  type("s");
  EXPECT_NE(screen().find("zebra-notes.txt"), std::string::npos);  // while typing on
  std::this_thread::sleep_for(kEarlierResultsKept + 50ms);
  text = screen();
  EXPECT_NE(text.find("Searching for “zebras”…"), std::string::npos) << text;
  EXPECT_EQ(text.find("zebra-notes.txt"), std::string::npos) << text;
  press(named(ChordKey::Kind::Enter));
  EXPECT_NE(dialog(), nullptr);

  // Answered with nothing: it no longer searches (with no index of names
  // ready here, it says it is still looking).
  answer(link().generation_sent, helper::Found{});
  text = screen();
  EXPECT_EQ(text.find("Searching"), std::string::npos) << text;
  EXPECT_NE(text.find("Still looking for “zebras”"), std::string::npos) << text;
}

// A build with the set-up hands the terminal to the program's own command
// line: "quendral", or the AppImage it runs from; its closing summary stays
// until Enter.
TEST_F(FindKeys, TheSetUpStepRunsTheProgramsOwnCommandLine) {
  app.looks().actions.set(Feature::SearchSetup, true);
  // "quendral" on PATH is this program.
  testing::ScratchDir bin;
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), bin / "quendral");
  testing::ScopedEnv path;
  path.prepend_path(bin.path());
  const std::pair<const char*, const char*> cases[] = {{nullptr, "quendral --setup-search"},
                                                       {"/a b/Q.AppImage", "'/a b/Q.AppImage' --setup-search"}};
  for (const auto& [appimage, line] : cases) {
    testing::ScopedEnv packed;
    if (appimage) packed.set("APPIMAGE", appimage);
    else packed.unset("APPIMAGE");
    app.input().terminal_request = std::monostate{};
    run_action(app, Action::Search);
    type("report 2024");
    answer(link().generation_sent, helper::Found{});
    dialog()->cursor = 0;  // the Ask row: meaning is off
    press(named(ChordKey::Kind::Enter));
    const auto* request = std::get_if<ShellRequest>(&app.input().terminal_request);
    ASSERT_NE(request, nullptr) << line;
    EXPECT_EQ(request->command, line);
    EXPECT_EQ(request->folder, app.panels().active_panel().path);
    EXPECT_TRUE(request->wait_for_enter) << "the set-up's closing summary is gone at once";
    EXPECT_EQ(dialog(), nullptr);
  }
}

TEST(FindSteps, ReadThisFolderTooAddsTheFolderOnce) {
  struct Case {
    std::vector<std::string> configured;
    std::optional<fs::path> home;
    fs::path folder;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{}, fs::path("/home/u"), "/data/x", {"/home/u", "/data/x"}},
      {{}, fs::path("/home/u"), "/home/u/docs", {"/home/u"}},
      {{}, std::nullopt, "/data/x", {"/data/x"}},
      {{"/a", "/data"}, fs::path("/home/u"), "/data/x", {"/a", "/data"}},
      {{"/data"}, std::nullopt, "/database", {"/data", "/database"}},
  };
  for (const Case& c : cases) EXPECT_EQ(text_roots_with(c.configured, c.home, c.folder), c.want) << c.folder;
}

// "Start it" sends no helper away: none answered the find, and one that
// answers by now is used. The program that had gone on without a helper
// reaches for one again; the run loop never reaches it itself, the find
// asked again does, on its worker.
TEST_F(FindKeys, StartItSendsNoHelperAwayAndLeavesTheReachToTheFind) {
  testing::ScratchDir cache;
  std::atomic<int> restarts{0};
  testing::FakeHelper fake(cache.path(), testing::counting_restarts(restarts));
  SearchConfig search = app.looks().config.search;
  search.name_roots = {scratch.path().string()};
  auto client = helper::make_helper_client(search, cache.path(), nullptr, [] { return false; });
  app.session().helper = client;
  (void)client->start_own_name_index();
  std::vector<std::function<void()>> bodies;
  app.jobs().set_launcher([&](std::function<void()> body) { bodies.push_back(std::move(body)); });
  EXPECT_TRUE(take_find_step(app, helper::Off::of(Reason::no_helper)));
  EXPECT_EQ(fake.requests(), 0) << "the run loop reached the helper";
  EXPECT_TRUE(bodies.empty());
  EXPECT_FALSE(client->uses_own_name_index());
  EXPECT_TRUE(helper::with_helper_connection(*client, helper::Request{helper::Request::IndexNow{}}).has_value());
  EXPECT_EQ(restarts.load(), 0);
  stop_name_index_worker(*client->own_name_index());
}

TEST_F(FindKeys, ReadThisFolderTooWritesOnlyTextRoots) {
  const fs::path config = scratch.path() / ".config" / "quendral" / "config.toml";
  fs::create_directories(config.parent_path());
  std::ofstream(config) << "# mine\ntheme = \"nc\"\n\n[search]\nmeaning = false # keep\n";
  EXPECT_TRUE(take_find_step(app, helper::Off::not_read("/data/x")));
  std::ifstream in(config);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "# mine\ntheme = \"nc\"\n\n[search]\nmeaning = false # keep\ntext_roots = [\"" +
                      scratch.path().string() + "\", \"/data/x\"]\n");
  EXPECT_EQ(app.looks().config.search.text_roots,
            (std::vector<std::string>{scratch.path().string(), "/data/x"}));
  ASSERT_TRUE(app.input().status_line);
  EXPECT_EQ(*app.input().status_line, "Reading /data/x too: its words can be found once it has been read.");
}

// The replace key hands the files found over to find and replace: those
// found by name first, then by their words, without folders, places inside
// repositories or repeats, with the find text when words were looked for.
TEST_F(FindKeys, TheReplaceKeyOpensFindAndReplaceOverTheFilesFound) {
  const KeyChord alt_r{ChordKey::ch(U'r'), false, true, false};
  struct Case {
    std::string query;
    std::string want_find;
  } cases[] = {{"text:colour", "colour"}, {"colour", ""}};
  for (const Case& c : cases) {
    run_action(app, Action::Search);
    type(c.query);
    const std::vector<FindWorkerRequest> got = sent();
    ASSERT_FALSE(got.empty());
    helper::Found found;
    found.names.hits = {helper::Hit{"/d/docs/a.txt", false, {}, {}}, helper::Hit{"/d/docs/sub", true, {}, {}}};
    found.names.total = 2;
    found.in_files.hits = {helper::Hit{"/d/notes/b.txt", false, std::string("\x01colour\x02"), {}},
                           helper::Hit{"/d/docs/a.txt", false, {}, {}},
                           helper::Hit{"/d/repo/@history/0123456789ab", false, {}, {}}};
    found.in_files.total = 3;
    answer(got.back().generation, found);
    press(alt_r);
    ASSERT_TRUE(app.screens().modal) << c.query;
    const auto* replace = app.screens().modal->as<modal::Replace>();
    ASSERT_NE(replace, nullptr) << c.query;
    EXPECT_EQ(replace->dialog.items, (std::vector<fs::path>{"/d/docs/a.txt", "/d/notes/b.txt"}));
    EXPECT_EQ(replace->dialog.root, fs::path("/d"));
    EXPECT_EQ(replace->dialog.find, c.want_find);
    EXPECT_EQ(replace->dialog.title, "Find and replace in 2 items");
    app.screens().modal.reset();
  }

  // Nothing found: the dialog closes and says so.
  run_action(app, Action::Search);
  type("zzz");
  answer(sent().back().generation, helper::Found{});
  press(alt_r);
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(*app.input().status_line, "No files to replace in.");
}

}  // namespace
}  // namespace quendral
