/*
 * Pins down how the program's first arguments are sorted, into a start on the settings, a one-shot
 * command or neither, and how changelog entries become plain text.
 */
#include "app/shell/one_shot_commands.h"

#include <gtest/gtest.h>

#include "app/program/entry.h"

namespace quendral {
namespace {

TEST(SettingsStartTest, TakenOffOnlyWhenFirst) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> start;
    std::vector<std::string> rest;
  };
  // One "=" and a second one after it are both dropped, so "--settings==keys" yields "keys". An
  // empty string means settings with no key named, while nullopt means the list was left as it
  // was.
  const Case cases[] = {
      {{"--settings"}, "", {}},
      {{"--settings=keys", "/tmp"}, "keys", {"/tmp"}},
      {{"--settings==keys"}, "keys", {}},
      {{"--settings=", "--help"}, "", {"--help"}},
      {{"--settingsx"}, std::nullopt, {"--settingsx"}},
      {{"/tmp", "--settings"}, std::nullopt, {"/tmp", "--settings"}},
      {{"--settings", "--settings"}, "", {"--settings"}},
      {{}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // The call removes the argument from the list it is given, so each case works on a copy of the
    // const table.
    auto args = c.args;
    EXPECT_EQ(take_settings_start(args), c.start);
    EXPECT_EQ(args, c.rest);
  }
}

TEST(OneShotCommandTest, NamedByExactFirstArgument) {
  EXPECT_EQ(one_shot_command_of("-h"), OneShotCommand::Help);
  EXPECT_EQ(one_shot_command_of("--help"), OneShotCommand::Help);
  EXPECT_EQ(one_shot_command_of("--whats-new"), OneShotCommand::WhatsNew);
  EXPECT_EQ(one_shot_command_of("--index-service"), OneShotCommand::IndexService);
  EXPECT_EQ(one_shot_command_of("--settings"), std::nullopt);  // starts the terminal program
  EXPECT_EQ(one_shot_command_of("--help=1"), std::nullopt);
  EXPECT_EQ(one_shot_command_of("/tmp"), std::nullopt);
}

TEST(WhatsNewTextTest, VersionDateAndOneLineOfItems) {
  const std::vector<ChangelogEntry> entries = {
      {"2.35.0", "2027-01-01", {{"See ", std::nullopt}, {"this", "https://x.org/a"}, {".", std::nullopt}}},
      {"2.34.0", "2026-12-12", {{"First.", std::nullopt}}},
  };
  // A linked piece prints its text and then its address in angle brackets; pieces without a link
  // are joined as they are.
  EXPECT_EQ(whats_new_text(entries),
            "2.35.0  2027-01-01\n  See this <https://x.org/a>.\n\n"
            "2.34.0  2026-12-12\n  First.\n\n");
  EXPECT_EQ(whats_new_text({}), "");
}

}  // namespace
}  // namespace quendral
