#include "app/shell/folder_sizes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/key_entry.h"
#include "app/settings/settings_actions.h"
#include "app/shell/folder_size_walk.h"
#include "app/shell/open_item.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/term/buffer.h"
#include "app/ui/file_panel.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/helper/dispatch.h"
#include "core/helper/helper_client.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/index/measure_folder.h"
#include "core/indexer/index_pass.h"
#include "core/store/open_store.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/fake_helper.h"

namespace quendral {
namespace {

using testing_commands::CommandsTest;

class FolderSizesTest : public CommandsTest {
 protected:
  void TearDown() override {
    if (helper_) app.panels().folder_sizes->set_helper(nullptr);
    helper_.reset();
    CommandsTest::TearDown();
  }

  // The search helper's own pass over `folder`, and its answers from that
  // store to the panels' questions, through a helper on 127.0.0.1;
  // `answered` counts the folders it gave figures of.
  void serve_sizes_from_the_helper(const std::filesystem::path& folder) {
    auto opened = open_store(root / "search.db");
    ASSERT_TRUE(opened) << opened.error().debug_text();
    store_ = *opened;
    store_->index_now = true;
    SearchConfig search;
    search.text_roots = {folder.string()};
    search.history = false;
    ASSERT_TRUE(run_index_pass(*store_, search, StopFlag{}));
    state_ = helper::fresh_helper_state();
    state_.store = store_;
    std::filesystem::create_directories(root / "cache");
    helper_.emplace(root / "cache", [this](const helper::Request& r, int) -> std::optional<std::string> {
      if (std::holds_alternative<helper::Request::Hello>(r.value))
        return std::string(R"({"re":"hello","same":true,"newer":null})");
      std::optional<helper::Reply> reply = helper::dispatch_request(state_, r, -1);
      std::string line;
      if (!reply || !helper::write_reply_json(*reply, line)) return std::nullopt;
      if (const auto* size = std::get_if<helper::Reply::Size>(&reply->value); size && size->size) ++answered;
      return line;
    });
    app.panels().folder_sizes->set_helper(
        helper::make_helper_client(default_search_config(), root / "cache", nullptr, [] { return false; }));
  }

  // The key map of the program, for the tests that press keys.
  void use_default_keys() {
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;
  }

  std::atomic<int> answered{0};

 private:
  std::shared_ptr<SearchStore> store_;
  helper::HelperState state_;
  std::optional<testing::FakeHelper> helper_;
};

TEST_F(FolderSizesTest, SubFoldersAreMeasuredByAWalkAndShownAsTheyArrive) {
  const auto left = root / "left";
  touch(left / "photos" / "a.jpg", std::string(1000, 'x'));
  touch(left / "photos" / "trip" / "b.jpg", std::string(24, 'x'));
  std::filesystem::create_directory(left / "empty");
  touch(left / "notes.txt", "hello");
  app.panels().listing_wait = std::chrono::milliseconds(0);
  hold_jobs();

  load_panel_listing(app, 0, std::nullopt);
  run_held();  // the listing, which starts the walk
  app.jobs().pump(app);
  EXPECT_TRUE(app.panels()[0].folder_sizes.empty());  // nothing measured on the loop
  run_held();  // the walk
  app.jobs().pump(app);
  const FolderSizes& sizes = app.panels()[0].folder_sizes;
  EXPECT_EQ(sizes.at((left / "photos").string()), 1024u);
  EXPECT_EQ(sizes.at((left / "empty").string()), 0u);
  EXPECT_FALSE(sizes.count((left / "notes.txt").string()));
}

// The size column of the row of `name` in the left panel as drawn.
std::string drawn_size(App& app, const std::string& name) {
  term::Buffer buffer(term::Rect{0, 0, 60, 12});
  draw_panel(buffer, app, 0, buffer.area());
  for (std::uint16_t y = 1; y + 1 < buffer.area().height; ++y) {
    std::string row;
    for (std::uint16_t x = 1; x + 1 < buffer.area().width; ++x) row += buffer.at(x, y).symbol;
    if (row.find(" " + name + " ") == std::string::npos) continue;
    const std::size_t column = row.find("│");
    std::string size = row.substr(column + 3, 9);
    size.erase(0, size.find_first_not_of(' '));
    return size;
  }
  return "(no row)";
}

// Turned off in Settings, the sizes go at once, and a refresh brings none
// back: the folders show SUB-DIR, as after a new start.
TEST_F(FolderSizesTest, TurnedOffInSettingsTheSizesGoAtOnceAndStayGoneAfterARefresh) {
  testing::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", (root / "config").string())
      .set("XDG_DATA_HOME", (root / "data").string())
      .set("XDG_CACHE_HOME", (root / "cache").string());
  const auto left = root / "left";
  touch(left / "photos" / "a.jpg", std::string(1000, 'x'));
  load_panel_listing(app, 0, std::nullopt);
  const std::string photos = (left / "photos").string();
  ASSERT_TRUE(pump_until([&] { return app.panels()[0].folder_sizes.count(photos); }));
  EXPECT_EQ(drawn_size(app, "photos"), format_size(1000));

  open_settings_screen(app, "folder_sizes");
  route_dialog_key(app, KeyChord{ChordKey::ch(' ')});
  ASSERT_TRUE(pump_until([&] { return !app.looks().config.folder_sizes; }));
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
  ASSERT_FALSE(app.screens().modal);
  EXPECT_EQ(drawn_size(app, "photos"), tr("tui.subdir"));

  run_action(app, Action::Refresh);
  ASSERT_TRUE(pump_until([&] { return app.panels().relistings.empty() && app.panels()[0].entries.size() == 2; }));
  for (int i = 0; i < 20; ++i) pump_until([] { return true; });
  EXPECT_EQ(drawn_size(app, "photos"), tr("tui.subdir"));
}

// A relisting after a change on disk (what the folder watch asks for)
// shows an entry that turned from a folder into a file with its own size,
// and measures a folder again that took the place of another.
TEST_F(FolderSizesTest, ARelistingMeasuresAgainTheFoldersThatChanged) {
  const auto left = root / "left";
  touch(left / "q" / "f", "x\n");
  load_panel_listing(app, 0, std::nullopt);
  const std::string q = (left / "q").string();
  ASSERT_TRUE(pump_until([&] { return app.panels()[0].folder_sizes.count(q); }));
  EXPECT_EQ(drawn_size(app, "q"), format_size(2));

  std::filesystem::remove_all(left / "q");
  touch(left / "q", "123456789012345\n");
  relist_panels(app, {0}, std::vector<std::string>{"q"});
  ASSERT_TRUE(pump_until([&] { return app.panels().relistings.empty() && !app.panels()[0].entries.at(1).is_dir; }));
  EXPECT_EQ(drawn_size(app, "q"), format_size(16));

  std::filesystem::remove(left / "q");
  touch(left / "q" / "g", "abcdef");
  relist_panels(app, {0}, std::vector<std::string>{"q"});
  ASSERT_TRUE(pump_until([&] {
    return app.panels().relistings.empty() && app.panels()[0].entries.at(1).is_dir &&
           app.panels()[0].folder_sizes.count(q);
  }));
  EXPECT_EQ(drawn_size(app, "q"), format_size(6));

  // A whole relisting too.
  std::filesystem::remove_all(left / "q");
  touch(left / "q", "1234");
  relist_panels(app, {0});
  ASSERT_TRUE(pump_until([&] { return app.panels().relistings.empty() && !app.panels()[0].entries.at(1).is_dir; }));
  EXPECT_EQ(drawn_size(app, "q"), format_size(4));
  EXPECT_FALSE(app.panels()[0].folder_sizes.count(q));
}

// Once the search helper has read the folders, their sizes are its figures
// (a question each, no walk), and what lies under a name that is not UTF-8
// counts in them as it does on disk: t1 holds 1010 bytes like t2, whose
// sub-folder has a plain name.
TEST_F(FolderSizesTest, TheHelpersFiguresCountWhatLiesUnderNamesThatAreNotUtf8) {
  const auto left = root / "left";
  touch(left / "t1" / "x\xfey" / "f", std::string(1000, '0'));
  touch(left / "t1" / "ok" / "g", std::string(10, '0'));
  touch(left / "t2" / "xy" / "f", std::string(1000, '0'));
  touch(left / "t2" / "ok" / "g", std::string(10, '0'));
  touch(left / "sp" / "bad\xffname" / "f", "12");
  touch(left / "sp" / "bad\xffname" / "deeper" / "h", "123");
  touch(left / "sp" / "caf\xe9.txt", "12345");
  touch(left / "sp" / ".h\xe9" / "k", std::string(70, '0'));  // hidden: never entered, only measured
  touch(left / "sp" / "plain.txt", std::string(100, '0'));
  // The folders were last changed well before the helper read them.
  for (const char* folder : {"t1", "t2", "sp"}) {
    const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (left / folder).c_str(), long_ago, AT_SYMLINK_NOFOLLOW), 0) << folder;
  }

  serve_sizes_from_the_helper(left);
  ASSERT_FALSE(HasFatalFailure());

  load_panel_listing(app, 0, std::nullopt);
  const FolderSizes& sizes = app.panels()[0].folder_sizes;
  ASSERT_TRUE(pump_until([&] {
    return sizes.count((left / "t1").string()) && sizes.count((left / "t2").string()) &&
           sizes.count((left / "sp").string());
  }));
  EXPECT_EQ(answered.load(), 3);  // t1, t2 and sp came from the helper
  EXPECT_EQ(drawn_size(app, "t1"), format_size(1010));
  EXPECT_EQ(drawn_size(app, "t2"), format_size(1010));
  EXPECT_EQ(drawn_size(app, "sp"), format_size(180));

  // Inside t1 the folder named by other bytes is measured on disk (the
  // helper is not asked about a path that is not UTF-8).
  use_default_keys();
  ASSERT_TRUE(app.panels()[0].current());
  while (app.panels()[0].current()->name.str() != "t1") {
    const std::size_t before = app.panels()[0].cursor;
    handle_key_event(app, *parse_key_chord("Down"));
    ASSERT_NE(app.panels()[0].cursor, before);
  }
  handle_key_event(app, *parse_key_chord("Enter"));
  ASSERT_TRUE(pump_until([&] {
    return app.panels()[0].path == left / "t1" && sizes.count((left / "t1" / "x\xfey").string()) &&
           sizes.count((left / "t1" / "ok").string());
  }));
  EXPECT_EQ(drawn_size(app, "ok"), format_size(10));
  EXPECT_EQ(drawn_size(app, "x\xef\xbf\xbdy"), format_size(1000));
}

// One folder shows one size, whether the search helper gives it or the
// panel measures it on disk after Ctrl+R: every entry that is not a folder
// counts by its own size, links (not followed), a pipe and a socket among
// them, a sparse file by its length and a file by each of its names.
TEST_F(FolderSizesTest, TheHelpersFigureAndTheMeasureOnDiskCountLinksAlike) {
  const auto sp = root / "left" / "sp";
  std::filesystem::create_directories(sp);
  {
    std::ofstream sparse(sp / "sparse");
  }
  std::filesystem::resize_file(sp / "sparse", 20u << 20);
  touch(sp / "five", "12345");
  std::filesystem::create_hard_link(sp / "five", sp / "five-again");
  for (const char* target : {"five", "sparse", "../sp", "/no/such/place"})
    std::filesystem::create_symlink(target, sp / ("link-" + std::to_string(std::strlen(target))));
  ASSERT_EQ(::mkfifo((sp / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mknod((sp / "socket").c_str(), S_IFSOCK | 0600, 0), 0);
  const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, sp.c_str(), long_ago, AT_SYMLINK_NOFOLLOW), 0);
  const std::uint64_t on_disk = (20u << 20) + 2 * 5 + 4 + 6 + 5 + 14;
  ASSERT_EQ(measure_folder(sp.string(), StopFlag{}), (FolderSize{on_disk, 9}));

  serve_sizes_from_the_helper(root / "left");
  ASSERT_FALSE(HasFatalFailure());
  use_default_keys();
  load_panel_listing(app, 0, std::nullopt);
  const FolderSizes& sizes = app.panels()[0].folder_sizes;
  ASSERT_TRUE(pump_until([&] { return sizes.count(sp.string()); }));
  EXPECT_EQ(answered.load(), 1);
  EXPECT_EQ(sizes.at(sp.string()), on_disk) << "the helper's figure";

  handle_key_event(app, *parse_key_chord("Ctrl+R"));
  ASSERT_TRUE(pump_until([&] { return app.panels().relistings.empty() && sizes.count(sp.string()); }));
  EXPECT_EQ(sizes.at(sp.string()), on_disk) << "measured on disk";
  EXPECT_EQ(drawn_size(app, "sp"), format_size(on_disk));
}

TEST_F(FolderSizesTest, TheStartMeasuresFoldersOnlyOnceItHasSettled) {
  // No walk's thread, nor its questions to the search helper, stands beside
  // the first frame: the start holds the walks until it has settled.
  const auto left = root / "left";
  touch(left / "photos" / "a.jpg", std::string(1000, 'x'));
  app.panels().listing_wait = std::chrono::milliseconds(0);
  hold_jobs();

  const PanelsAtStart start = start_panels(app, left, root / "right");
  run_held();  // the listings
  finish_panels_at_start(app, start);
  app.jobs().pump(app);
  ASSERT_NE(std::find_if(app.panels()[0].entries.begin(), app.panels()[0].entries.end(),
                         [](const PanelEntry& e) { return e.name == "photos"; }),
            app.panels()[0].entries.end());
  EXPECT_TRUE(held.empty());
  EXPECT_FALSE(app.panels()[0].size_walk.has_value());

  release_held_folder_sizes(app);
  ASSERT_EQ(held.size(), 1u);
  run_held();
  app.jobs().pump(app);
  EXPECT_EQ(app.panels()[0].folder_sizes.at((left / "photos").string()), 1000u);

  // Held no longer: the next listing measures as it lands.
  touch(left / "more" / "b", "12345");
  load_panel_listing(app, 0, std::nullopt);
  run_held();
  app.jobs().pump(app);
  EXPECT_TRUE(app.panels()[0].size_walk.has_value());
}

TEST_F(FolderSizesTest, TheActionMeasuresAfreshEvenWithTheSettingOff) {
  const auto left = root / "left";
  touch(left / "docs" / "a", "12345");
  app.looks().config.folder_sizes = false;
  run_jobs_inline();
  load_panel_listing(app, 0, std::nullopt);
  app.jobs().pump(app);
  EXPECT_TRUE(app.panels()[0].folder_sizes.empty());

  // A size measured before is forgotten, so a changed folder shows its new size.
  app.panels().folder_sizes->remember(left / "docs", FolderSize{1, 1},
                       std::chrono::steady_clock::now());
  run_action(app, Action::FolderSizes);
  EXPECT_EQ(app.input().status_line, "Measuring folder sizes now");
  app.jobs().pump(app);
  EXPECT_EQ(app.panels()[0].folder_sizes.at((left / "docs").string()), 5u);
  EXPECT_FALSE(app.looks().config.folder_sizes);
}

TEST_F(FolderSizesTest, LeavingTheFolderStopsItsWalk) {
  const auto left = root / "left";
  touch(left / "big" / "file", "xxxx");
  app.panels()[1].path = left;  // the other panel shows the folder too
  app.panels()[0].entries = {dir(left, "big")};
  app.panels().listing_wait = std::chrono::milliseconds(0);
  hold_jobs();
  start_folder_sizes(app, 0);
  ASSERT_TRUE(app.panels()[0].size_walk);
  StopFlag walk_stop = app.panels()[0].size_walk->stop;

  change_panel_folder(app, 0, root / "right");
  EXPECT_TRUE(walk_stop.requested());
  run_held();
  app.jobs().pump(app);
  EXPECT_TRUE(app.panels()[1].folder_sizes.empty());  // the stopped walk sent nothing
}

TEST_F(FolderSizesTest, AWalkUnderWayIsNotStartedTwice) {
  const auto left = root / "left";
  app.panels()[0].path = app.panels()[1].path = left;
  app.panels()[0].entries = app.panels()[1].entries = {dir(left, "a")};
  hold_jobs();
  EXPECT_TRUE(wants_folder_sizes(app, app.panels()[1]));
  start_folder_sizes(app, 0);
  EXPECT_FALSE(wants_folder_sizes(app, app.panels()[1]));
  run_held();
  EXPECT_TRUE(wants_folder_sizes(app, app.panels()[1]));  // done, and "a" still has no size (it is missing)
  app.panels()[1].folder_sizes[(left / "a").string()] = 3;
  EXPECT_FALSE(wants_folder_sizes(app, app.panels()[1]));
}

TEST_F(FolderSizesTest, ArchiveFoldersAreNotWalked) {
  touch(root / "left" / "pack.zip", "PK");
  const auto inside = root / "left" / "pack.zip" / "docs";
  hold_jobs();
  app.panels()[0].path = inside;
  app.panels()[0].entries = {dir(inside, "x")};
  start_folder_sizes(app, 0);
  EXPECT_FALSE(app.panels()[0].size_walk);
  EXPECT_TRUE(held.empty());
}

TEST_F(FolderSizesTest, APanelOrderedBySizeIsOrderedAgainAsSizesCome) {
  const auto left = root / "left";
  Panel& panel = app.panels()[0];
  panel.path = left;
  panel.sort_key = SortKey::Size;
  panel.entries = {dir(left, "small"), dir(left, "large")};
  panel.cursor = 0;
  // A resort asked for long enough ago happens at the next pass.
  panel.pending_resort = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  folder_size_sender(app).send(FolderSizeEvent{left, left / "small", 1});
  folder_size_sender(app).send(FolderSizeEvent{left, left / "large", 900});
  app.jobs().pump(app);
  ASSERT_EQ(panel.entries.size(), 2u);
  EXPECT_EQ(panel.entries[0].name, "large");
  EXPECT_EQ(panel.current()->name, "small");  // the cursor stays on its entry
  EXPECT_FALSE(panel.pending_resort);
  EXPECT_FALSE(app.jobs().next_due());

  // A size that comes now asks the loop to wake for the next ordering.
  const auto before = std::chrono::steady_clock::now();
  folder_size_sender(app).send(FolderSizeEvent{left, left / "small", 2000});
  app.jobs().pump(app);
  EXPECT_EQ(panel.entries[0].name, "large");  // not yet
  ASSERT_TRUE(app.jobs().next_due());
  EXPECT_GE(*app.jobs().next_due(), before + std::chrono::milliseconds(250));
}

TEST(FolderSizeWalk, TakesFreshSizesFromTheCacheAndSkipsSystemFolders) {
  testing::ScratchDir scratch;
  auto state = std::make_shared<helper::FolderSizes>();
  const auto now = std::chrono::steady_clock::now();
  state->remember("/nowhere/cached", FolderSize{77, 1}, now);
  state->remember("/nowhere/stale", FolderSize{5, 1}, now - std::chrono::seconds(301));
  state->remember("/nowhere", FolderSize{99, 2}, now);
  std::filesystem::create_directory(scratch / "real");

  auto [tx, rx] = make_channel<FolderSizeEvent>();
  FolderSizeWalk walk;
  walk.folder = "/nowhere/here";
  walk.parent = "/nowhere";
  walk.sub_folders = {"/nowhere/cached", "/proc/self", "/nowhere/stale", scratch / "real"};
  walk.state = state;
  folder_size_walk(std::move(tx), std::move(walk));

  std::vector<std::pair<std::string, std::uint64_t>> got;
  FolderSizeEvent e;
  while (rx.try_recv(e) == RecvStatus::Value) got.emplace_back(e.path.string(), e.size);
  // The stale size is measured again: the folder is gone, so it is 0.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>{{"/nowhere", 99},
                                                                      {"/nowhere/cached", 77},
                                                                      {"/nowhere/stale", 0},
                                                                      {(scratch / "real").string(), 0}}));
  EXPECT_EQ(state->cached(scratch / "real"), (FolderSize{0, 0}));
}

}  // namespace
}  // namespace quendral
