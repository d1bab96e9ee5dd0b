#include "app/shell/command_line_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// A line of an error written as text: "quendral: " marks the prefixed line,
// then the key and its arguments in order.
std::string describe(const CommandLineLine& line) {
  std::string out = line.prefixed ? "quendral: " : "";
  out += line.message.key;
  for (const auto& a : line.message.args) out += " " + a.name + "=" + a.value;
  return out;
}

std::vector<std::string> describe(const std::optional<CommandLineError>& error) {
  std::vector<std::string> out;
  if (error)
    for (const auto& line : *error) out.push_back(describe(line));
  return out;
}

class CommandLineCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    fs::create_directories(root_ / "home" / "x");
    fs::create_directories(root_ / "cwd" / "sub");
    std::ofstream(root_ / "cwd" / "file.txt") << "x";
    fs::create_symlink(root_ / "nowhere", root_ / "cwd" / "broken");
  }

  std::vector<std::string> check(const std::vector<std::string>& args) {
    const fs::path home = root_ / "home";
    PathExpander expand = [home](const fs::path& base, std::string_view text) -> fs::path {
      if (text == "~") return home;
      if (text.starts_with("~/")) return home / text.substr(2);
      const fs::path p(text);
      return p.is_absolute() ? p : base / p;
    };
    return describe(check_command_line(args, root_ / "cwd", expand));
  }

  testing::ScratchDir scratch_;

  fs::path root_;
};

using Lines = std::vector<std::string>;

TEST_F(CommandLineCheckTest, CommandLinesThatPass) {
  const std::vector<std::vector<std::string>> passing = {
      {},
      {"--help"},
      {"-h", "anything", "at", "all"},
      {"-V"},
      {"--version", "--bogus"},
      {"--paths"},
      {"--hints", "reset"},
      {"--whats-new"},
      {"--whats-new", "all"},
      {"--models"},
      {"--models", "delete", "whatever"},
      {"--index-service"},
      {"--index-service", "on"},
      {"--meaning", "server", "http://x", "model"},
      {"--disk", "clear", "store"},
      {"--settings"},
      {"--index-helper", "--stay", "--anything"},
      {"sub"},
      {"file.txt"},
      {""},
      {"sub", ""},
      {"~/x"},
      {"~"},
      {"sub", "file.txt", "/no/such/third"},
  };
  for (const auto& args : passing) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    EXPECT_EQ(check(args), Lines{}) << shown;
  }
}

TEST_F(CommandLineCheckTest, UnknownOptionsGetSuggestions) {
  EXPECT_EQ(check({"--hlep"}), (Lines{"quendral: cli.unknown_option option=--hlep",
                                      "cli.did_you_mean option=--help", "cli.help_lists"}));
  // The suggestion comes from the name before "=", the first line quotes it all.
  EXPECT_EQ(check({"--hlep=1"}), (Lines{"quendral: cli.unknown_option option=--hlep=1",
                                        "cli.did_you_mean option=--help", "cli.help_lists"}));
  // An option with "=" never matches a row, even a real one.
  EXPECT_EQ(check({"--help=1"}), (Lines{"quendral: cli.unknown_option option=--help=1",
                                        "cli.did_you_mean option=--help", "cli.help_lists"}));
  EXPECT_EQ(check({"--xyzxyzxyzxyzxyz"}),
            (Lines{"quendral: cli.unknown_option option=--xyzxyzxyzxyzxyz", "cli.help_lists"}));
  // A second settings option after the first was taken off is a settings row:
  // only an exact match passes.
  EXPECT_EQ(check({"--settingsx"}), (Lines{"quendral: cli.unknown_option option=--settingsx",
                                           "cli.did_you_mean option=--settings",
                                           "cli.help_lists"}));
}

TEST_F(CommandLineCheckTest, OptionValues) {
  EXPECT_EQ(check({"--hints"}),
            (Lines{"quendral: cli.needs_value option=--hints values=reset"}));
  EXPECT_EQ(check({"--index-service", "maybe"}),
            (Lines{"quendral: cli.unknown_value value=maybe option=--index-service values=on, off"}));
  // "on" and "off" are both one edit from "of": the smaller text wins.
  EXPECT_EQ(check({"--index-service", "of"}),
            (Lines{"quendral: cli.unknown_value value=of option=--index-service values=on, off",
                   "cli.did_you_mean option=--index-service off"}));
  EXPECT_EQ(check({"--hints", "rset"}),
            (Lines{"quendral: cli.unknown_value value=rset option=--hints values=reset",
                   "cli.did_you_mean option=--hints reset"}));
  EXPECT_EQ(check({"--meaning", "olama", "bge-m3"}),
            (Lines{"quendral: cli.unknown_value value=olama option=--meaning values=on, off, "
                   "delete, ollama, server, builtin, cpu, auto, ask, bench",
                   "cli.did_you_mean option=--meaning ollama"}));
  EXPECT_EQ(check({"--whats-new", ""}),
            (Lines{"quendral: cli.unknown_value value= option=--whats-new values=all",
                   "cli.did_you_mean option=--whats-new all"}));
}

TEST_F(CommandLineCheckTest, FoldersAndMisplacedOptions) {
  EXPECT_EQ(check({"/no/such"}), (Lines{"quendral: cli.no_folder path=/no/such"}));
  EXPECT_EQ(check({"broken"}), (Lines{"quendral: cli.no_folder path=broken"}));
  EXPECT_EQ(check({"~/nothing"}), (Lines{"quendral: cli.no_folder path=~/nothing"}));
  EXPECT_EQ(check({"sub", "/no/such"}), (Lines{"quendral: cli.no_folder path=/no/such"}));
  EXPECT_EQ(check({"/no/such", "--help"}), (Lines{"quendral: cli.no_folder path=/no/such"}));
  EXPECT_EQ(check({"sub", "--help"}), (Lines{"quendral: cli.unknown_option option=--help",
                                             "cli.did_you_mean option=quendral --help"}));
  // The misplaced option is checked on its own first.
  EXPECT_EQ(check({"sub", "--hlep"}), (Lines{"quendral: cli.unknown_option option=--hlep",
                                             "cli.did_you_mean option=--help", "cli.help_lists"}));
  EXPECT_EQ(check({"sub", "--hints", "reset"}),
            (Lines{"quendral: cli.needs_value option=--hints values=reset"}));
}

TEST(EditDistanceTest, CountsCharactersNotBytes) {
  struct Case {
    std::string_view a, b;
    std::size_t distance;
  };
  const Case cases[] = {
      {"", "", 0},
      {"abc", "", 3},
      {"", "abc", 3},
      {"--hlep", "--help", 2},
      {"kitten", "sitting", 3},
      {"of", "on", 1},
      {"of", "off", 1},
      {"ä", "a", 1},           // one character of two bytes
      {"größe", "grosse", 3},  // ö→o, ß→s, one s more
      {"日本", "日本語", 1},
      {"\xff", "\xfe", 1},  // stray bytes count as one character each
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(SuggestNearestTest, ThresholdPrefixAndTies) {
  const std::vector<std::string_view> rows = {"--help", "--version", "--paths", "--hints"};
  struct Case {
    std::string_view input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"--hlep", "--help"},
      {"--pahts", "--paths"},
      {"--h", "--help"},  // a leading part, nearer than --hints
      {"--verzion", "--version"},
      {"--xyzxyzxyzxyzxyz", std::nullopt},  // 15 bytes: threshold 5, nothing that close
      {"zzzz", std::nullopt},
      {"", "--help"},  // everything begins with the empty text; the smallest wins
  };
  for (const auto& c : cases) EXPECT_EQ(suggest_nearest(c.input, rows), c.expected) << c.input;

  // Twelve bytes give a threshold of 4: four edits qualify, five do not.
  EXPECT_EQ(suggest_nearest("abcdefghijkl", {"abcdefghwxyz"}), "abcdefghwxyz");
  EXPECT_EQ(suggest_nearest("abcdefghijkl", {"abcdefgvwxyz"}), std::nullopt);
  // Short inputs still allow three edits.
  EXPECT_EQ(suggest_nearest("ab", {"xyz"}), "xyz");
  EXPECT_EQ(suggest_nearest("ab", {"wxyz"}), std::nullopt);
  // The prefix rule ignores the distance.
  EXPECT_EQ(suggest_nearest("ab", {"abcdefghijklmnop"}), "abcdefghijklmnop");
  // On equal distance a leading part is the smaller text.
  EXPECT_EQ(suggest_nearest("abcx", {"abcd", "abc"}), "abc");
  EXPECT_EQ(suggest_nearest("x", {}), std::nullopt);
}

}  // namespace
}  // namespace quendral
