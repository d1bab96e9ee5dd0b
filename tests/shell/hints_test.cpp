#include "app/shell/hints.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>

#include "app/commands/key_entry.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/job_pump.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/session.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

SelectionFacts one_plain_file() {
  SelectionFacts f;
  f.files = 1;
  f.cursor_only = true;
  return f;
}

TEST(PickHint, AFreshStateOnAFileShowsTheMenuHintThreeTimesThenTheNext) {
  const KeyTable keys = default_key_table();
  HintCounts counts;
  std::optional<Hint> hint = pick_hint(one_plain_file(), true, keys, ActionAvailability::here(), std::nullopt, counts);
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->name, "menu");
  EXPECT_TRUE(hint->counted);
  EXPECT_NE(hint->text.find(": what you can do with this"), std::string::npos) << hint->text;
  EXPECT_EQ(counts["menu"], 1u);

  counts["menu"] = 3;
  hint = pick_hint(one_plain_file(), true, keys, ActionAvailability::here(), std::nullopt, counts);
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->name, "find");

  EXPECT_FALSE(pick_hint(one_plain_file(), false, keys, ActionAvailability::here(), std::nullopt, counts)) << "hints off";
}

TEST(PickHint, AnUnboundActionTakesItsHintsOut) {
  KeyTable keys = default_key_table();
  keys[Action::ActionMenu] = {};
  const std::set<std::string> menu_hints = {"menu",  "disk_image", "media", "geo",  "scad",      "ebook",
                                            "kicad", "speech",     "adoc",  "drawio", "long_files"};
  SelectionFacts kinds[3];
  kinds[0] = one_plain_file();
  kinds[1] = one_plain_file();
  kinds[1].media = 1;
  kinds[1].asciidoc = 1;
  kinds[2].folders = 1;
  kinds[2].cursor_only = true;
  for (const SelectionFacts& facts : kinds) {
    HintCounts counts;
    for (int shown = 0; shown < 60; ++shown) {
      std::optional<Hint> hint = pick_hint(facts, true, keys, ActionAvailability{}, std::nullopt, counts);
      if (!hint) break;
      EXPECT_FALSE(menu_hints.contains(std::string(hint->name))) << hint->name;
    }
    for (const auto& name : menu_hints) EXPECT_FALSE(counts.contains(name)) << name;
  }
}

TEST(PickHint, CountsOncePerSituation) {
  const KeyTable keys = default_key_table();
  HintCounts counts{{"menu", 3}, {"find", 3}, {"features", 3}, {"settings", 3}, {"quick", 3}};
  SelectionFacts a = one_plain_file();
  std::optional<Hint> first = pick_hint(a, true, keys, ActionAvailability::here(), std::nullopt, counts);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "file");
  SelectionFacts b = a;  // another plain file: the same situation
  std::optional<Hint> second = pick_hint(b, true, keys, ActionAvailability::here(), ShownHint{first->name, a}, counts);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->counted);
  EXPECT_EQ(counts["file"], 1u);

  SelectionFacts two_marked = a;
  two_marked.files = 2;
  two_marked.marked = 2;
  two_marked.cursor_only = false;
  std::optional<Hint> marked = pick_hint(two_marked, true, keys, ActionAvailability::here(), ShownHint{first->name, a}, counts);
  ASSERT_TRUE(marked);
  EXPECT_TRUE(marked->counted);
}

TEST(HintCounterCache, SeesCountsAnotherProgramWroteOnceTheFileChanges) {
  testing::ScratchDir home;
  testing::ScopedEnv env;
  env.only_home(home.path().string());
  forget_hint_counter_cache();
  const KeyTable keys = default_key_table();
  const auto now = HintClock::now();

  std::optional<Hint> hint = choose_and_record_hint(one_plain_file(), true, keys, ActionAvailability::here(), std::nullopt, now);
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->name, "menu");
  ASSERT_TRUE(state_file_path());
  wait_for_hint_writes();
  EXPECT_EQ(read_app_state().hints_shown["menu"], 1u) << "a counted showing is written";

  // Another program sets the count to 3; its write changes the file's time.
  AppState other = read_app_state();
  other.hints_shown["menu"] = 3;
  ASSERT_TRUE(write_app_state(other));
  struct timeval later[2] = {{2'000'000'000, 0}, {2'000'000'000, 0}};
  ASSERT_EQ(::utimes(state_file_path()->c_str(), later), 0);

  SelectionFacts folder_view;  // nothing selected: a new situation
  hint = choose_and_record_hint(one_plain_file(), true, keys, ActionAvailability::here(), ShownHint{"menu", folder_view}, now);
  ASSERT_TRUE(hint);
  EXPECT_NE(hint->name, "menu") << "the count of 3 is seen at once";
  wait_for_hint_writes();
  EXPECT_EQ(read_app_state().hints_shown["menu"], 3u);
  forget_hint_counter_cache();
}

// A home of the test's own whose state has the hints named shown out
// already, so that the one the test awaits comes to the fore.
void hints_shown_out(testing::ScratchDir& home, testing::ScopedEnv& env,
                     std::initializer_list<const char*> shown_out) {
  env.only_home((home / "home").string());
  std::filesystem::create_directories(home / "home");
  forget_hint_counter_cache();
  AppState state;
  for (const char* name : shown_out) state.hints_shown[name] = 3;
  ASSERT_TRUE(write_app_state(state));
}

// The program's keys, with the hint line on.
void use_keys_and_hints(App& app) {
  Result<KeyMap> keys = build_key_map(default_key_table());
  ASSERT_TRUE(keys.ok());
  app.looks().key_map = *keys;
  app.looks().config.keys = default_key_table();
  app.looks().config.hints = true;
}

// Down onto a file, and the hint line tells what can be done with it: a
// PyTorch weights file is a model, an opening book holds games and a
// Kindle book is to be converted. The hints every file fits are shown
// out already, so that the one of the file's kind comes to the fore.
TEST(HintLine, TellsOfTheModelOpeningBookOrEbookTheCursorReaches) {
  testing::ScratchDir home;
  testing::ScopedEnv env;
  ASSERT_NO_FATAL_FAILURE(hints_shown_out(home, env, {"menu", "find", "features", "settings", "quick"}));

  const std::string book_entry("\0\0\0\0\0\0\0\x01\x03\x1c\0\x01\0\0\0\0", 16);
  struct Case {
    const char* name;
    std::string bytes;
    const char* hint;
  };
  const std::vector<Case> cases = {
      {"pytorch_model.bin", "", "shows what this model holds"},
      {"openings.bin", book_entry, "opens its games"},
      {"tale.azw3", "", "Convert e-book makes it"},
      {"notes.txt", "", "views it"},
  };
  App app;
  ASSERT_NO_FATAL_FAILURE(use_keys_and_hints(app));
  Panel& panel = app.panels().active_panel();
  panel.path = home / "files";
  std::filesystem::create_directories(panel.path);
  panel.entries.push_back(PanelEntry{.name = "..", .is_dir = true, .place = home.path().native()});
  for (const Case& c : cases) {
    testing::write_file(panel.path / c.name, c.bytes);
    panel.entries.push_back(PanelEntry{.name = c.name, .place = (panel.path / c.name).native()});
  }
  panel.cursor = 0;
  std::uint8_t helper_state = 0;
  for (const Case& c : cases) {
    handle_key_event(app, *parse_key_chord("Down"));
    pump_job_results(app, helper_state);
    ASSERT_TRUE(app.input().hint_line) << c.name;
    EXPECT_NE(app.input().hint_line->find(c.hint), std::string::npos) << c.name << ": " << *app.input().hint_line;
  }
  wait_for_hint_writes();
  forget_hint_counter_cache();
}

// Everything of a large folder marked: the hint line's counts of the
// selection are made by a job, so that no key waits for tens of thousands
// of names to be told apart, and reach the hint line once made.
TEST(HintLine, CountsALargeSelectionOnAJobOfItsOwn) {
  testing::ScratchDir home;
  testing::ScopedEnv env;
  ASSERT_NO_FATAL_FAILURE(hints_shown_out(home, env, {"menu", "find", "features", "settings", "quick", "marked"}));
  const std::filesystem::path folder = home / "many";
  std::filesystem::create_directories(folder);
  constexpr int kTexts = 1500;
  for (int i = 0; i < kTexts; ++i) testing::write_file(folder / ("note" + std::to_string(i) + ".txt"), "");
  testing::write_file(folder / "scan.pdf", "");

  App app;
  ASSERT_NO_FATAL_FAILURE(use_keys_and_hints(app));
  Panel& panel = app.panels().active_panel();
  panel.path = folder;
  std::uint8_t helper_state = 0;
  auto pump_until = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      pump_job_results(app, helper_state);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  load_panel_listing(app, app.panels().active, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return panel.entries.size() == kTexts + 2u; }));
  auto facts = [&] { return app.session().last_hint_facts; };

  handle_key_event(app, *parse_key_chord("Ctrl+A"));
  pump_job_results(app, helper_state);
  ASSERT_EQ(panel.marks.size(), kTexts + 1u);
  // The pass of the key itself left the counting to the job.
  EXPECT_TRUE(!facts() || facts()->marked != kTexts + 1u);
  ASSERT_TRUE(pump_until([&] { return facts() && facts()->marked == kTexts + 1u; }));
  EXPECT_EQ(facts()->files, kTexts + 1u);
  EXPECT_EQ(facts()->pdfs, 1u);
  ASSERT_TRUE(app.input().hint_line);
  EXPECT_NE(app.input().hint_line->find("makes a scanned PDF searchable"), std::string::npos)
      << *app.input().hint_line;

  // The PDF unmarked: counted again, and its hint goes.
  ASSERT_TRUE(select_by_name(panel, "scan.pdf"));
  handle_key_event(app, *parse_key_chord("Insert"));
  ASSERT_TRUE(pump_until([&] { return facts() && facts()->marked == kTexts; }));
  EXPECT_EQ(facts()->pdfs, 0u);
  EXPECT_EQ(facts()->files, static_cast<std::uint64_t>(kTexts));
  if (app.input().hint_line) {
    EXPECT_EQ(app.input().hint_line->find("PDF"), std::string::npos) << *app.input().hint_line;
  }
  wait_for_hint_writes();
  forget_hint_counter_cache();
}

TEST(HintOnce, ShowsThreeTimes) {
  testing::ScratchDir home;
  testing::ScopedEnv env;
  env.only_home(home.path().string());
  forget_hint_counter_cache();
  const auto now = HintClock::now();
  EXPECT_FALSE(hint_once("find_scope", false, now));
  EXPECT_TRUE(hint_once("find_scope", true, now));
  EXPECT_TRUE(hint_once("find_scope", true, now));
  EXPECT_TRUE(hint_once("find_scope", true, now));
  EXPECT_FALSE(hint_once("find_scope", true, now));
  wait_for_hint_writes();
  EXPECT_EQ(read_app_state().hints_shown["find_scope"], 3u);
  forget_hint_counter_cache();
}

// The count goes to disk behind the caller; meanwhile the file may change
// under it (a new cache, another program's write), and a count not written
// yet must still count, and what the other program wrote must stay.
TEST(HintOnce, CountsNotOnDiskYetStillCountAndOtherFieldsStay) {
  testing::ScratchDir home;
  testing::ScopedEnv env;
  env.only_home(home.path().string());
  forget_hint_counter_cache();
  const auto now = HintClock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(hint_once("git_config_show", true, now));
    forget_hint_counter_cache();  // the next call reads the file again
  }
  EXPECT_FALSE(hint_once("git_config_show", true, now));
  wait_for_hint_writes();
  AppState other = read_app_state();
  EXPECT_EQ(other.hints_shown["git_config_show"], 3u);
  other.hints_shown["find_scope"] = 2;
  ASSERT_TRUE(write_app_state(other));
  EXPECT_TRUE(hint_once("find_scope", true, now + std::chrono::minutes(1)));
  EXPECT_FALSE(hint_once("find_scope", true, now + std::chrono::minutes(1)));
  wait_for_hint_writes();
  EXPECT_EQ(read_app_state().hints_shown["find_scope"], 3u);
  EXPECT_EQ(read_app_state().hints_shown["git_config_show"], 3u);
  forget_hint_counter_cache();
}

}  // namespace
}  // namespace quendral
