#include "app/shell/hints.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <set>
#include <string>

#include "core/config/key_map.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"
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
