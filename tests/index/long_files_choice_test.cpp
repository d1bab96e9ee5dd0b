/*
 * Checks how choosing a rule for one folder turns into changes of two settings lists, and how such
 * changes are applied to a configuration again. The first step leaves the configuration as it was
 * and returns new lists, which the second step lays over it.
 */
#include "core/index/long_files_choice.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

SettingValue::List texts(std::initializer_list<const char*> items) {
  SettingValue::List out;
  for (const char* i : items) out.emplace_back(i);
  return out;
}

TEST(LongFilesChoice, MovesAFolderBetweenTheListsByComponents) {
  SearchConfig search;
  search.long_files_sample = {"/data/logs/", "/other"};
  search.long_files_everything = {"/keep"};
  // "/data//logs" and "/data/logs/" have the same components, so the old entry leaves the sample
  // list, while the new one keeps the spelling given.
  const SettingChanges moved = set_long_files_rule(search, "/data//logs", LongFilesChoice::Everything);
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved.at("long_files_everything"), SettingValue(texts({"/keep", "/data//logs"})));
  EXPECT_EQ(moved.at("long_files_sample"), SettingValue(texts({"/other"})));

  // This choice puts the folder in neither list. It was in none before, so both come back
  // unchanged.
  const SettingChanges inherit = set_long_files_rule(search, "/elsewhere", LongFilesChoice::LikeAbove);
  EXPECT_EQ(inherit.at("long_files_everything"), SettingValue(texts({"/keep"})));
  EXPECT_EQ(inherit.at("long_files_sample"), SettingValue(texts({"/data/logs/", "/other"})));

  const SearchConfig after = long_files_rules(search, moved);
  EXPECT_EQ(after.long_files_everything, (std::vector<std::string>{"/keep", "/data//logs"}));
  EXPECT_EQ(after.long_files_sample, std::vector<std::string>{"/other"});
  // A value that is no list empties the setting, and an element that is no text is dropped while
  // the rest stay.
  SettingChanges odd{{"long_files_everything", SettingValue("not a list")},
                     {"long_files_sample", SettingValue(SettingValue::List{SettingValue(true), SettingValue("/s")})}};
  const SearchConfig odd_after = long_files_rules(search, odd);
  EXPECT_TRUE(odd_after.long_files_everything.empty());
  EXPECT_EQ(odd_after.long_files_sample, std::vector<std::string>{"/s"});
}

}  // namespace
}  // namespace quendral
