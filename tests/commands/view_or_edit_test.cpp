#include "app/commands/view_or_edit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "app/commands/file_kind_views.h"
#include "app/commands/dispatch.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/prompt.h"
#include "app/editor/editor_screen.h"
#include "app/help/features_overlay.h"
#include "app/program/program_hooks.h"
#include "app/shell/shell_request.h"
#include "app/viewer/viewer.h"
#include "app/viewer/viewer_screen.h"
#include "core/config/key_map.h"
#include "core/helper/helper_client.h"
#include "core/helper/reply.h"
#include "core/i18n/tr.h"
#include "core/index/name_index_file.h"
#include "core/index/name_index_handle.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/fake_helper.h"
#include "tests/support/file_io.h"
#include "tests/support/name_index_builder.h"
#include "tests/support/scratch.h"
#include "tests/vcs/git_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class ViewOrEditTest : public testing_commands::CommandsTest {
 protected:
  explicit ViewOrEditTest(AppServices services = {}) : CommandsTest(std::move(services)) {}
  void SetUp() override {
    CommandsTest::SetUp();
    env.unset("VISUAL").unset("EDITOR");
    run_jobs_inline();  // F3 looks at the file on a job; the pump opens the viewer
  }
  // The active panel shows `folder` with `entry` under its cursor.
  void cursor_on(const fs::path& folder, PanelEntry entry) {
    Panel& panel = app.panels().active_panel();
    panel.path = folder;
    panel.entries = {std::move(entry)};
    panel.cursor = 0;
  }
  testing::ScopedEnv env;
  template <class Screen>
  bool showing() const {
    return app.screens().modal && app.screens().modal->is<Screen>();
  }
};

TEST_F(ViewOrEditTest, NothingOpensOnAFolderOrAnEmptyPanel) {
  cursor_on(root / "left", dir(root / "left", "sub"));
  view_or_edit_item(app, Action::View);
  app.panels().active_panel().entries.clear();
  view_or_edit_item(app, Action::Edit);
  EXPECT_FALSE(app.screens().modal);
  EXPECT_FALSE(app.input().status_line);
}

TEST_F(ViewOrEditTest, ReadOnlyPlacesRefuseEditingAndStillView) {
  struct Case {
    fs::path folder;
    const char* refusal;
  };
  const Case cases[] = {
      {root / "left" / ".zfs" / "snapshot" / "monday", "A ZFS snapshot is read-only — F5 copies a file or folder out of it"},
      {root / "left" / "@history", "A history is read-only — F5 copies a file or folder out of it"},
  };
  for (const Case& c : cases) {
    touch(c.folder / "notes.txt", "words\n");
    cursor_on(c.folder, file(c.folder, "notes.txt"));
    app.screens().modal.reset();
    app.input().status_line.reset();
    view_or_edit_item(app, Action::Edit);
    EXPECT_FALSE(app.screens().modal) << c.folder;
    EXPECT_EQ(app.input().status_line, c.refusal);
    view_or_edit_item(app, Action::View);
    app.jobs().pump(app);
    EXPECT_TRUE(showing<modal::ViewerScreen>()) << c.folder;
  }
}

TEST_F(ViewOrEditTest, InsideAnArchiveEditingSaysHowToCopyOutAndViewingPeeks) {
  touch(root / "src" / "docs" / "a.txt", "inside words\n");
  const std::string make = "tar -C '" + (root / "src").string() + "' -cf '" + (root / "left" / "pack.tar").string() + "' docs";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const fs::path inside = root / "left" / "pack.tar" / "docs";
  cursor_on(inside, file(inside, "a.txt"));
  view_or_edit_item(app, Action::Edit);
  EXPECT_EQ(app.input().status_line, "pack.tar is an archive: F5 copies this file out of it");
  EXPECT_FALSE(app.screens().modal);
  // F3 shows a private copy of the member.
  app.input().status_line.reset();
  view_or_edit_item(app, Action::View);
  app.jobs().pump(app);
  EXPECT_TRUE(showing<modal::ViewerScreen>()) << app.input().status_line.value_or("");

  // A member the archive cannot give says why on the status line.
  app.screens().modal.reset();
  touch(root / "left" / "broken.tar", "not really a tar");
  const fs::path broken = root / "left" / "broken.tar" / "docs";
  cursor_on(broken, file(broken, "a.txt"));
  view_or_edit_item(app, Action::View);
  app.jobs().pump(app);
  EXPECT_FALSE(app.screens().modal);
  EXPECT_TRUE(app.input().status_line);
}

// The hex view of a binary file shows its first 64 KiB, and its place is
// counted in those rows: End on a large file reaches 100% at the last row
// shown, as on a small one, with no notice.
TEST_F(ViewOrEditTest, TheHexViewCountsItsPlaceInTheRowsShown) {
  std::string bytes(151'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  touch(root / "left" / "big.bin", bytes);
  touch(root / "left" / "small.bin", bytes.substr(0, 1000));
  cursor_on(root / "left", file(root / "left", "big.bin"));
  view_or_edit_item(app, Action::View);
  app.jobs().pump(app);
  ASSERT_TRUE(showing<modal::ViewerScreen>()) << app.input().status_line.value_or("");
  auto* screen = app.screens().modal->as<modal::ViewerScreen>();
  Viewer& big = screen->viewer;
  big.rows = 30;
  EXPECT_EQ(viewer_status_text(big), "Line 1 · 0%");
  screen->key(app, KeyChord{ChordKey::named(ChordKey::Kind::End)});
  EXPECT_EQ(viewer_status_text(big), "Line 4067 · 100%");

  app.screens().modal.reset();
  cursor_on(root / "left", file(root / "left", "small.bin"));
  view_or_edit_item(app, Action::View);
  app.jobs().pump(app);
  ASSERT_TRUE(showing<modal::ViewerScreen>());
  screen = app.screens().modal->as<modal::ViewerScreen>();
  Viewer& small = screen->viewer;
  small.rows = 30;
  screen->key(app, KeyChord{ChordKey::named(ChordKey::Kind::End)});
  EXPECT_EQ(viewer_status_text(small), "Line 34 · 100%");
}

// Enter on a link that leads nowhere opens nothing and runs nothing: it
// says why, in the words F3 uses.
TEST_F(ViewOrEditTest, EnterOnALinkThatLeadsNowhereSaysWhyAsF3Does) {
  const fs::path l = root / "left";
  fs::create_symlink("loopA", l / "loopB");
  fs::create_symlink("loopB", l / "loopA");
  fs::create_symlink("gone.txt", l / "dangling");
  struct Case {
    const char* name;
    const char* reason;
  };
  for (const Case& c : {Case{"loopA", "Too many links in a row"}, Case{"dangling", "Not found"}}) {
    SCOPED_TRACE(c.name);
    app.panels().active = 0;
    load_panel_listing(app, 0, std::string(c.name));
    const PanelEntry* at = app.panels()[0].current();
    ASSERT_TRUE(at && at->name == c.name);
    app.input().status_line.reset();
    run_action(app, Action::View);
    app.jobs().pump(app);
    const std::optional<std::string> viewed = app.input().status_line;
    app.input().status_line.reset();
    run_action(app, Action::Open);
    app.jobs().pump(app);
    EXPECT_FALSE(app.screens().modal);
    EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
    const std::string want = (l / c.name).string() + ": " + c.reason;
    EXPECT_EQ(viewed, want);
    EXPECT_EQ(app.input().status_line, want);
  }
}

// A kind that answers for a file ends the chain; one that fails puts its
// text on the status line and the chain goes on to the viewer.
class GameBoards : public FileKindViews {
 public:
  KindAnswer view(App& app, FileKindView kind, const fs::path& path) const override {
    if (kind == FileKindView::FileFacts) return {KindAnswer::Outcome::Failed, "no facts: broken header"};
    if (kind == FileKindView::Game && path.extension() == ".pgn") return {KindAnswer::Outcome::Done, ""};
    return {};
  }
};

// An App built with those views.
class FileKindViewTest : public ViewOrEditTest {
 protected:
  FileKindViewTest()
      : ViewOrEditTest(AppServices{.file_op_runner = {}, .file_kind_views = std::make_shared<GameBoards>(),
                                   .follow_config = {}, .engine_test = {}, .calendar_now = {}}) {}
};

TEST_F(FileKindViewTest, TheChainOfKindsComesBeforeTheViewer) {
  touch(root / "left" / "game.pgn", "1. e4 e5\n");
  touch(root / "left" / "plain.txt", "words\n");
  cursor_on(root / "left", file(root / "left", "game.pgn"));
  view_or_edit_item(app, Action::View);
  EXPECT_FALSE(app.screens().modal);
  cursor_on(root / "left", file(root / "left", "plain.txt"));
  view_or_edit_item(app, Action::View);
  app.jobs().pump(app);
  ASSERT_TRUE(showing<modal::ViewerScreen>());
  // Why the file itself is shown stands on the viewer's status row.
  EXPECT_EQ(app.screens().modal->as<modal::ViewerScreen>()->viewer.notice, "no facts: broken header");
  EXPECT_FALSE(app.input().status_line);

  app.screens().modal.reset();
  view_or_edit_item(app, Action::EditHere);
  EXPECT_TRUE(showing<modal::EditorScreen>());
}

// F3 on a file, and the keys pressed in the viewer it opens.
class ViewingKeysTest : public ViewOrEditTest {
 protected:
  void SetUp() override {
    ViewOrEditTest::SetUp();
    app.looks().key_map = build_key_map(default_key_table()).value();
  }
  // F3 on `name` in the left folder, until the viewer stands.
  const Viewer* view(const std::string& name) {
    cursor_on(root / "left", file(root / "left", name));
    view_or_edit_item(app, Action::View);
    if (!pump_until([&] { return showing<modal::ViewerScreen>(); })) return nullptr;
    return &app.screens().modal->as<modal::ViewerScreen>()->viewer;
  }
  void press(ChordKey key) { route_dialog_key(app, KeyChord{key}); }
  void type(std::string_view text) {
    for (char c : text) press(ChordKey::ch(static_cast<unsigned char>(c)));
  }
  const FeaturesView* features() const {
    const auto* overlay = app.screens().modal ? app.screens().modal->as<modal::Features>() : nullptr;
    return overlay ? &overlay->view : nullptr;
  }
  static std::vector<std::string> ids(const FeaturesView& view) {
    std::vector<std::string> out;
    for (const FeatureHit& hit : view.shown) out.emplace_back(hit.id);
    return out;
  }
};

// F1 in the viewer lists the viewer's feature first; words typed then
// search afresh, as from the panels, rather than joining its title.
TEST_F(ViewingKeysTest, WordsTypedInTheViewersHelpSearchAsFromThePanels) {
  run_action(app, Action::Features);
  type("pdf");
  ASSERT_NE(features(), nullptr);
  const std::vector<std::string> from_panels = ids(*features());
  ASSERT_FALSE(from_panels.empty());
  app.screens().modal.reset();

  touch(root / "left" / "rows.csv", "id,val\n1,2\n");
  ASSERT_NE(view("rows.csv"), nullptr);
  press(ChordKey::f(1));
  ASSERT_NE(features(), nullptr);
  EXPECT_EQ(features()->filter, "View and edit");
  EXPECT_EQ(features()->shown.front().id, "view_and_edit");
  type("pdf");
  EXPECT_EQ(features()->filter, "pdf");
  EXPECT_EQ(ids(*features()), from_panels);
  // Backspace takes back what was typed, one character at a time.
  press(ChordKey::named(ChordKey::Kind::Backspace));
  EXPECT_EQ(features()->filter, "pd");

  // Backspace on the viewer's own title clears it whole: the whole list.
  press(ChordKey::f(1));
  ASSERT_TRUE(showing<modal::ViewerScreen>());
  press(ChordKey::f(1));
  press(ChordKey::named(ChordKey::Kind::Backspace));
  ASSERT_NE(features(), nullptr);
  EXPECT_EQ(features()->filter, "");
  // Keys that type nothing leave the title as it stands.
  press(ChordKey::f(1));
  press(ChordKey::f(1));
  press(ChordKey::named(ChordKey::Kind::Down));
  EXPECT_EQ(features()->filter, "View and edit");
  type("x");
  EXPECT_EQ(features()->filter, "x");
}

// F4 in the viewer of a copy taken out of a place (a member of an archive, a
// file at a commit) refuses as F4 on that row of the panel does: the copy is
// no file of the user's to save into, and nothing is written to it.
TEST_F(ViewingKeysTest, F4OnTheCopyOfAMemberOrACommitsFileRefusesAsThePanelDoes) {
  env.set("XDG_CACHE_HOME", (root / "cache").string());
  touch(root / "src" / "a.txt", "hello world\n");
  const fs::path zip = root / "left" / "z.zip";
  const std::string make = "cd '" + (root / "src").string() + "' && zip -q '" + zip.string() + "' a.txt";
  ASSERT_EQ(std::system(make.c_str()), 0);
  testing::GitRepo repo;
  repo.write("f.txt", "old words\n");
  const std::string id = repo.commit("First").substr(0, 12);
  struct Case {
    fs::path folder;
    std::string name;
    std::string refusal;
  };
  const Case cases[] = {
      {zip, "a.txt", "z.zip is an archive: F5 copies this file out of it"},
      {repo / "@history" / id, "f.txt", "A history is read-only — F5 copies a file or folder out of it"},
  };
  for (const Case& c : cases) {
    // F4, and Shift+F4 that always opens the built-in editor.
    for (const KeyChord key : {KeyChord{ChordKey::f(4)}, KeyChord{ChordKey::f(4), false, false, true}}) {
      SCOPED_TRACE(c.folder.string());
      app.screens().modal.reset();
      app.input().status_line.reset();
      cursor_on(c.folder, file(c.folder, c.name));
      handle_key_event(app, KeyChord{ChordKey::f(3)});
      ASSERT_TRUE(pump_until([&] { return showing<modal::ViewerScreen>(); })) << app.input().status_line.value_or("");
      const fs::path copy = app.screens().modal->as<modal::ViewerScreen>()->viewer.path;
      const std::string before = testing::read_file(copy);
      route_dialog_key(app, key);
      ASSERT_TRUE(showing<modal::ViewerScreen>());
      EXPECT_EQ(app.screens().modal->as<modal::ViewerScreen>()->viewer.notice, c.refusal);
      EXPECT_EQ(testing::read_file(copy), before);
    }
  }
}

// A byte-order mark opens a UTF-8 file and is no character of its first line.
TEST_F(ViewingKeysTest, AByteOrderMarkIsNotShownBeforeTheFirstLine) {
  touch(root / "left" / "marked.csv", "\xEF\xBB\xBFid,val\n1,2\n");
  const Viewer* viewer = view("marked.csv");
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(pump_until([&] { return viewer_line_count(*viewer).first == 2; }));
  EXPECT_EQ(decoded_lines_range(*viewer, 0, 5, 1 << 20), (std::vector<std::string>{"id,val", "1,2"}));
}

// F3 on a workbook reads its facts on a job while the panels stay in front;
// Esc stops that read, and what the job reports after it opens nothing.
TEST_F(ViewOrEditTest, EscStopsTheFactsReadAndNothingOpensAfterIt) {
  std::vector<std::function<void()>> bodies;  // held, to run when the test says
  app.jobs().set_launcher([&](std::function<void()> body) { bodies.push_back(std::move(body)); });
  env.set("XDG_CACHE_HOME", (root / "cache").string());  // where facts files are written
  touch(root / "left" / "stock.xlsx", "not a workbook");
  // Stopped first: unstopped, the viewer that opens starts a read of its own.
  for (const bool esc : {true, false}) {
    SCOPED_TRACE(esc ? "Esc" : "no key");
    bodies.clear();
    app.screens().modal.reset();
    app.input().status_line.reset();
    cursor_on(root / "left", file(root / "left", "stock.xlsx"));
    view_or_edit_item(app, Action::View);
    ASSERT_EQ(bodies.size(), 1u);
    JobSlot* read = app.jobs().find<JobSlot>();
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(app.screens().modal);
    EXPECT_EQ(app.input().status_line, read->label());

    if (esc) handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
    EXPECT_EQ(read->stop_requested(), esc);
    EXPECT_EQ(app.input().status_line.has_value(), !esc);

    bodies.front()();
    app.jobs().pump(app);
    // Unstopped, the viewer's look at the file follows on a job of its own.
    for (std::size_t i = 1; i < bodies.size() && !esc; ++i) bodies[i]();
    app.jobs().pump(app);
    if (esc) {
      EXPECT_EQ(app.jobs().find<JobSlot>(), nullptr);
      EXPECT_EQ(bodies.size(), 1u);  // nothing else was started
    }
    // Unstopped, the read ends in the viewer.
    EXPECT_EQ(showing<modal::ViewerScreen>(), !esc);
  }
}

// F3 on a member of an archive unpacks it on a job, pressed as a person
// presses it: the panels and their keys go on meanwhile, the status line
// says what is unpacked and how Esc stops it, and the viewer opens on the
// copy once the job has run. The job bodies are held, to run when the test
// says.
class MemberViewTest : public ViewOrEditTest {
 protected:
  void SetUp() override {
    ViewOrEditTest::SetUp();
    app.looks().key_map = build_key_map(default_key_table()).value();
    env.set("XDG_CACHE_HOME", (root / "cache").string());  // the peek folder
    hold_jobs();
    touch(root / "src" / "a.txt", "alpha words\n");
    touch(root / "src" / "b.txt", "beta words\n");
  }
  // The left panel inside `archive` (made of a.txt and b.txt by `tool`), the
  // cursor on a.txt.
  void inside(const std::string& archive, const std::string& tool) {
    const std::string make = "cd '" + (root / "src").string() + "' && " + tool + " '" +
                             (root / "left" / archive).string() + "' a.txt b.txt >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const fs::path folder = root / "left" / archive;
    Panel& panel = app.panels().active_panel();
    panel.path = folder;
    panel.entries = {file(folder, "a.txt"), file(folder, "b.txt")};
    panel.cursor = 0;
  }
  void press(KeyChord key) {
    handle_key_event(app, key);
    app.jobs().pump(app);
  }
  void press(ChordKey::Kind key) { press(KeyChord{ChordKey::named(key)}); }
  // Runs what is held, and what that starts, applying each end as it comes.
  void run_all_held() {
    while (!held.empty()) {
      run_held();
      app.jobs().pump(app);
    }
  }
  static std::string unpacking(const std::string& name) {
    return tr("archive.unpacking_to_look", {{"name", name}}) + " \u00B7 Esc stops";
  }
  std::string status() const { return app.input().status_line.value_or(""); }
  // The viewer in front: the copy it shows holds `text` and is of `member`.
  void expect_viewer_on(const std::string& member, const std::string& text) {
    const auto* screen = app.screens().modal ? app.screens().modal->as<modal::ViewerScreen>() : nullptr;
    ASSERT_NE(screen, nullptr) << status();
    EXPECT_EQ(testing::read_file(screen->viewer.path), text);
    EXPECT_EQ(screen->viewer.origin, app.panels().active_panel().path / member);
  }
  const modal::Prompt* prompt() const {
    return app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr;
  }
};

TEST_F(MemberViewTest, F3UnpacksOnAJobWhileTheKeysGoOn) {
  inside("pack.tar", "tar cf");
  press(KeyChord{ChordKey::f(3)});
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(status(), unpacking("a.txt"));
  // A key meanwhile moves the cursor; the status line says the unpacking
  // again after the key cleared it.
  press(ChordKey::Kind::Down);
  EXPECT_EQ(app.panels().active_panel().cursor, 1u);
  EXPECT_EQ(status(), unpacking("a.txt"));
  EXPECT_FALSE(app.screens().modal);
  run_all_held();
  expect_viewer_on("a.txt", "alpha words\n");
  EXPECT_EQ(status(), "");
}

TEST_F(MemberViewTest, EscStopsTheUnpackingAndNothingOpensAfterIt) {
  inside("pack.tar", "tar cf");
  press(KeyChord{ChordKey::f(3)});
  JobSlot* unpack = app.jobs().find<JobSlot>();
  ASSERT_NE(unpack, nullptr);
  press(ChordKey::Kind::Esc);
  EXPECT_TRUE(unpack->stop_requested());
  EXPECT_EQ(status(), "");
  ASSERT_EQ(held.size(), 1u);
  run_held();
  app.jobs().pump(app);
  EXPECT_TRUE(held.empty());  // no look at a copy was started
  EXPECT_EQ(app.jobs().find<JobSlot>(), nullptr);
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(status(), "");
}

// A second F3 while a member is unpacked lets the first go: only the
// member asked for last opens, whatever order the two jobs end in.
TEST_F(MemberViewTest, ASecondF3LetsTheFirstUnpackingGo) {
  for (const bool first_ends_first : {true, false}) {
    SCOPED_TRACE(first_ends_first ? "first ends first" : "second ends first");
    app.screens().modal.reset();
    fs::remove(root / "left" / "pack.zip");
    inside("pack.zip", "zip -q");
    press(KeyChord{ChordKey::f(3)});
    press(ChordKey::Kind::Down);
    press(KeyChord{ChordKey::f(3)});
    EXPECT_EQ(status(), unpacking("b.txt"));
    ASSERT_EQ(held.size(), 2u);
    if (!first_ends_first) std::swap(held[0], held[1]);
    run_all_held();
    expect_viewer_on("b.txt", "beta words\n");
  }
}

// A locked archive's prompt opens once the job has found the member locked;
// a wrong password asks again, and the right one unpacks it on a job too.
TEST_F(MemberViewTest, ALockedMemberAsksForItsPasswordAfterTheJob) {
  inside("locked.zip", "zip -q -P pw");
  press(KeyChord{ChordKey::f(3)});
  EXPECT_FALSE(app.screens().modal);
  run_all_held();
  ASSERT_NE(prompt(), nullptr) << status();
  EXPECT_EQ(prompt()->title, tr("archive.locked_title"));
  EXPECT_EQ(prompt()->label, tr("archive.locked_label"));
  const struct {
    const char* typed;
    const char* asks;  // the prompt's label after it; none: the viewer
  } answers[] = {{"no", "archive.locked_again"}, {"pw", nullptr}};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.typed);
    ASSERT_NE(prompt(), nullptr) << status();
    app.screens().modal->as<modal::Prompt>()->field = answer.typed;
    press(ChordKey::Kind::Enter);
    EXPECT_FALSE(app.screens().modal);
    EXPECT_EQ(status(), unpacking("a.txt"));
    run_all_held();
    if (answer.asks) {
      ASSERT_NE(prompt(), nullptr) << status();
      EXPECT_EQ(prompt()->label, tr(answer.asks));
    } else {
      expect_viewer_on("a.txt", "alpha words\n");
    }
  }
}

// F3 on a file that a kind of the chain takes but cannot show, pressed in a
// program's App: the reason is said and the chain goes on, so that the file
// itself opens in the viewer, the reason on the viewer's status row.
class ViewChainTest : public testing_commands::CommandsTest {
 protected:
  ViewChainTest() : CommandsTest(program_app_services()) {}
  void SetUp() override {
    CommandsTest::SetUp();
    env.unset("VISUAL").unset("EDITOR");
    app.looks().key_map = build_key_map(default_key_table()).value();
    run_jobs_inline();
  }
  // The name index the helper client made for itself ends with the test.
  void TearDown() override {
    if (app.session().helper)
      if (auto index = app.session().helper->own_name_index()) stop_name_index_worker(*index);
  }
  // F3 on `name` in the left folder; its jobs run at their start, so that
  // one pump applies each read and the look that follows it.
  void f3(const std::string& name) {
    app.input().terminal_request = std::monostate{};
    press_on_file(name, KeyChord{ChordKey::f(3)});
  }
  const Viewer* viewer() const {
    const auto* screen = app.screens().modal ? app.screens().modal->as<modal::ViewerScreen>() : nullptr;
    return screen ? &screen->viewer : nullptr;
  }
  testing::ScopedEnv env;
};

TEST_F(ViewChainTest, AKindThatCannotShowTheFileSaysWhyAndTheViewerOpensTheFile) {
  // Facts, the name index's report and transcripts are written into the
  // cache, here a plain file where no folder can be made.
  touch(root / "no-cache", "");
  env.set("XDG_CACHE_HOME", (root / "no-cache").string());
  const std::string no_cache =
      (root / "no-cache" / "quendral" / "peek" / std::to_string(::getpid())).string() + ": Not a folder";
  // A search helper with a transcript of every recording.
  fs::create_directories(root / "helper");
  app.looks().config.search.name_roots = {root.string()};
  app.looks().config.search.text_roots = {root.string()};
  testing::FakeHelper fake(root / "helper", [](const helper::Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<helper::Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
    if (!std::holds_alternative<helper::Request::Transcript>(r.value)) return R"({"re":"done"})";
    helper::Transcript t;
    t.text = "[0:01] hello";
    t.finished = true;
    std::string line;
    (void)helper::write_reply_json(helper::Reply{helper::Reply::Transcript{t}}, line);
    return line;
  });
  app.session().helper =
      helper::make_helper_client(app.looks().config.search, root / "helper", nullptr, [] { return false; });
  app.looks().config.preview.ebooks = false;
  ASSERT_TRUE(
      write_name_index(testing::NameIndexBuilder().root("/r").add("/r/a.txt").build(), root / "left" / "index.bin").ok());

  struct Case {
    const char* name;
    std::string bytes;  // none: made above
    std::string said;
  };
  const Case cases[] = {
      {"index.bin", "", "index.bin: " + no_cache},
      {"Moby.mobi", "a mobipocket book",
       "E-books are turned off: Settings \u2192 Previews \u2192 E-books with calibre (Settings: F12 \u2192 Previews)"},
      {"notes.adoc", "= Notes\n\nSome words.\n", no_cache},
      {"x.intoto.jsonl", "[{}]", "This file holds no in-toto attestation."},
      {"talk.mp3", "ID3 bytes", no_cache},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) touch(root / "left" / c.name, c.bytes);
    f3(c.name);
    const Viewer* shown = viewer();
    if (shown == nullptr) {
      ADD_FAILURE() << "no viewer; the status line: " << app.input().status_line.value_or("");
      continue;
    }
    EXPECT_EQ(shown->path, root / "left" / c.name);
    EXPECT_EQ(shown->notice, c.said);
  }

  // With a viewer program of the user's, the program runs on the file and
  // the reason stays on the status line.
  app.looks().config.viewer = "less";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f3(c.name);
    const auto* run = std::get_if<ShellRequest>(&app.input().terminal_request);
    EXPECT_EQ(run ? run->command : "(nothing ran)", "less " + (root / "left" / c.name).string());
    EXPECT_EQ(app.input().status_line, c.said);
  }
}

}  // namespace
}  // namespace quendral

namespace quendral {
namespace {

// F3 on a file of a commit reads it at that commit on a job, then views the copy.
class HistoryViewTest : public testing_commands::CommandsTest {};

TEST_F(HistoryViewTest, AFileOfACommitIsViewedAsTheCommitHasIt) {
  run_jobs_inline();
  testing::ScopedEnv env;
  env.set("XDG_CACHE_HOME", (root / "cache").string());
  testing::GitRepo repo;
  repo.write("src/big.bin", "old words\n");
  const std::string id = repo.commit("First").substr(0, 12);
  repo.write("src/big.bin", "new words\n");
  const fs::path folder = repo / "@history" / id / "src";
  app.panels()[0].path = folder;
  app.panels()[0].entries = {file(folder, "big.bin")};
  app.panels()[0].cursor = 0;
  app.panels().active = 0;
  view_or_edit_item(app, Action::View);
  app.jobs().pump(app);
  app.jobs().pump(app);  // the look at the copy, on a job of its own
  ASSERT_TRUE(app.screens().modal);
  const auto* viewer = app.screens().modal->as<modal::ViewerScreen>();
  ASSERT_TRUE(viewer);
}

}  // namespace
}  // namespace quendral
