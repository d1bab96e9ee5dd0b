// The lenient loading of config.toml: which problems a file gives, at which
// lines, and what the rest of the file still sets.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/i18n/render.h"
#include "core/config/config_file_read.h"
#include "core/config/config_loader.h"
#include "core/config/running_settings.h"
#include "core/config/dump_config.h"
#include "core/toml/document.h"
#include "tests/support/scratch.h"
#include "tests/support/shown_problem.h"

namespace quendral {
namespace {

using testing::ShownProblem;
using testing::shown;

namespace fs = std::filesystem;


std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(ConfigLoader, TheDumpReadsBackAsTheDefaults) {
  const std::string dump = dump_config(default_config());
  auto full = deserialize_config(dump);
  ASSERT_TRUE(full.ok());
  EXPECT_TRUE(*full == default_config());
  EXPECT_TRUE(parse_config_text(dump) == default_config());
}

TEST(ConfigLoader, NothingToReadGivesTheDefaults) {
  for (const std::string text : {"", "\n\n", "# only a comment\n   \n# another\n"}) {
    const Config c = parse_config_text(text);
    EXPECT_TRUE(c == default_config()) << text;
  }
}

TEST(ConfigLoader, AWrongValueKeepsItsDefaultAndTheRestIsRead) {
  const std::string text =
      "theme = \"dracula\"\n"
      "language = \"de\"\n"
      "# a comment\n"
      "show_hidden = \"yes\"\n"
      "hints = false\n";
  const Config c = parse_config_text(text);
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(shown(c.problems[0]), (ShownProblem{"`show_hidden` must be `true` or `false`", 4}));
  EXPECT_TRUE(c.show_hidden);
  EXPECT_EQ(c.theme, "dracula");
  EXPECT_EQ(c.language, "de");
  EXPECT_FALSE(c.hints);
}

// The update check, which asks a server, is off while its line cannot be
// read, whatever the fault; its problem says so. Other lines' faults leave it on.
TEST(ConfigLoader, AnUpdateCheckLineThatCannotBeReadKeepsTheCheckOff) {
  struct Case {
    const char* text;
    bool check;     // the setting read
    bool left_off;  // the problem says it stays off
  } cases[] = {
      {"check_updates = \"no\"\nhints = false\n", false, true},
      {"check_updates = no\nhints = false\n", false, true},
      {"  \"check_updates\"= 0\nhints = false\n", false, true},
      {"show_hidden = \"yes\"\nhints = false\n", true, false},
      {"check_updates = false\nshow_hidden = 2\nhints = false\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Config config = parse_config_text(c.text);
    ASSERT_EQ(config.problems.size(), 1u);
    EXPECT_EQ(config.check_updates, c.check);
    EXPECT_EQ(config.problems[0].left_off, c.left_off);
    EXPECT_FALSE(config.hints);
  }
}

TEST(ConfigLoader, SyntaxErrorsLeaveOutTheirLineOrSection) {
  // An unclosed string: only its line goes.
  std::string text = "theme = \"a\"\n\n\n\n\nhints = false\nlanguage = \"de\n[search]\nwatch = false\n";
  Config c = parse_config_text(text);
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(c.problems[0].line, 7u);
  EXPECT_TRUE(render(c.problems[0].message).starts_with("not valid TOML: ")) << render(c.problems[0].message);
  EXPECT_EQ(c.language, "auto");
  EXPECT_FALSE(c.hints);
  EXPECT_FALSE(c.search.watch);

  // A broken header on line 10 takes its section, up to the next header.
  text = "hints = false\n";
  for (int i = 2; i < 10; ++i) text += "\n";
  text += "[search\nwatch = false\n";
  for (int i = 12; i < 20; ++i) text += "\n";
  text += "[git]\ntool = \"tig\"\n";
  c = parse_config_text(text);
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(c.problems[0].line, 10u);
  EXPECT_TRUE(c.search.watch);
  EXPECT_EQ(c.git.tool, "tig");
  EXPECT_FALSE(c.hints);

  // Two neighbouring lines that fail alike are one problem, at the upper one.
  c = parse_config_text("hints = false\nlanguage = \"de\ntheme = \"x\nglyphs = \"ascii\"\n");
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(c.problems[0].line, 2u);
  EXPECT_EQ(c.glyphs, "ascii");
}

TEST(ConfigLoader, AFaultInBlankLinesGivesUpWithTheDefaults) {
  // A form feed is white space to the line test but not to TOML: nothing is
  // left to blank, so the loading keeps the problems found and the defaults.
  const Config c = parse_config_text("hints = 1\n\f\nhints = false\n");
  ASSERT_EQ(c.problems.size(), 2u);
  EXPECT_EQ(c.problems[1].line, 1u);
  EXPECT_TRUE(render(c.problems[1].message).starts_with("not valid TOML: "));
  EXPECT_TRUE(c.hints);
}

TEST(ConfigLoader, CrLfFilesKeepTheirLineNumbers) {
  const std::string text =
      "hints = false\n"
      "language = \"de\n"
      "\n"
      "[chess]\n"
      "engine_time = -1\n"
      "engine_depth = 30\n"
      "[keys]\n"
      "copy = [\"F5\"]\n"
      "view = [\"F5\"]\n";
  const Config lf = parse_config_text(text);
  const Config with_cr = parse_config_text(crlf(text));
  ASSERT_EQ(lf.problems.size(), 3u);
  EXPECT_EQ(lf.problems[0].line, 2u);
  EXPECT_EQ(lf.problems[1].line, 5u);
  EXPECT_EQ(lf.problems[2].line, 9u);
  EXPECT_EQ(with_cr.problems, lf.problems);
  EXPECT_TRUE(with_cr == lf);
  EXPECT_EQ(lf.chess.engine_depth, 30u);
}

TEST(ConfigLoader, AChordGivenTwiceBlamesTheLaterEntry) {
  const Config c = parse_config_text("[keys]\ncopy = [\"F5\"]\nview = [\"F5\"]\n");
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(shown(c.problems[0]), (ShownProblem{"`keys.view`: F5 is given to both copy and view in [keys] of config.toml", 3}));
  EXPECT_EQ(c.keys.at(Action::Copy), std::vector<std::string>{"F5"});
  EXPECT_EQ(c.keys.at(Action::View), default_config().keys.at(Action::View));

  const Config bad = parse_config_text("[keys]\nquit = [\"Ctrl+Nope\"]\n");
  ASSERT_EQ(bad.problems.size(), 1u);
  EXPECT_TRUE(render(bad.problems[0].message).starts_with("`keys.quit`: ")) << render(bad.problems[0].message);
  EXPECT_EQ(bad.problems[0].line, 2u);
}

TEST(ConfigLoader, UnknownActionsAndKeysAreNoProblem) {
  const Config c = parse_config_text(
      "show-hidden = false\nTheme = \"x\"\n[keys]\nzap = [\"F12\"]\nfly = []\nquit = []\n"
      "[search]\nmax_result = 5\n[newer_section]\nx = 1\n");
  EXPECT_TRUE(c.problems.empty());
  EXPECT_EQ(c.unknown_actions, (std::vector<std::string>{"fly", "zap"}));
  EXPECT_TRUE(c.show_hidden);
  EXPECT_EQ(c.theme, "nc");
  EXPECT_TRUE(c.keys.at(Action::Quit).empty());
  EXPECT_EQ(c.search.max_results, 10000u);
}

TEST(ConfigLoader, ProblemsComeInLineOrder) {
  // `archive` sorts before `theme`, so it is found first.
  std::string text = "hints = false\n\n\n\ntheme = 1\n";
  for (int i = 6; i < 30; ++i) text += "\n";
  text += "archive = 1\n";
  const Config c = parse_config_text(text);
  ASSERT_EQ(c.problems.size(), 2u);
  EXPECT_EQ(shown(c.problems[0]), (ShownProblem{"`theme` must be text", 5}));
  EXPECT_EQ(shown(c.problems[1]), (ShownProblem{"`archive` must be a table", 30}));
  EXPECT_FALSE(c.hints);
}

TEST(ConfigLoader, InlineTablesNameTheInnerKey) {
  const Config c = parse_config_text("hints = false\nsearch = { watch = false, max_results = -1 }\n");
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(shown(c.problems[0]), (ShownProblem{"`search.max_results`: invalid value: integer `-1`, expected usize", 2}));
  // The whole entry is left out.
  EXPECT_TRUE(c.search.watch);
  EXPECT_FALSE(c.hints);
}

// In a list of tables written inline, a fault leaves out only its key (or,
// when the table itself is at fault, that table): the list's other tables,
// and the rest of the faulty one, are read as written.
TEST(ConfigLoader, AFaultInAnInlineListOfTablesLeavesTheOtherTables) {
  struct Case {
    std::string entry;
    ShownProblem problem;
    std::vector<std::string> keys;  // of the entries read
    bool waits;                     // the entry "b", when read
  } cases[] = {
      {"{ key = \"b\", label = \"B\", command = \"y\", wait = true, when = \"folder\" }",
       {"`user_menu.when` must be one of `file` or `git`", 4}, {"a", "b", "z"}, true},
      {"{ when = 3, key = \"b\", label = \"B\", command = \"y\", wait = true }",
       {"`user_menu.when`: wanted string or table", 4}, {"a", "b", "z"}, true},
      {"{ key = \"b\", label = \"B\", wait = \"yes\", command = \"y\" }",
       {"`user_menu.wait` must be `true` or `false`", 4}, {"a", "b", "z"}, false},
      {"{ key = \"b\", label = \"B\" }", {"`user_menu`: missing field `command`", 4}, {"a", "z"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const Config config = parse_config_text("hints = false\nuser_menu = [\n  { key = \"a\", label = \"A\", command = \"x\" },\n  " +
                                            c.entry + ",\n  { key = \"z\", label = \"Z\", command = \"x\" },\n]\n");
    ASSERT_EQ(config.problems.size(), 1u);
    EXPECT_EQ(shown(config.problems[0]), c.problem);
    ASSERT_TRUE(config.user_menu.has_value());
    std::vector<std::string> keys;
    for (const UserCommand& e : *config.user_menu) {
      keys.push_back(e.key);
      EXPECT_FALSE(e.when.has_value());
      if (e.key == "b") {
        EXPECT_EQ(e.label, "B");
        EXPECT_EQ(e.command, "y");
        EXPECT_EQ(e.wait, c.waits);
      }
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(config.hints);
  }
}

TEST(ConfigLoader, ATableOfDottedKeysIsBlamedAtItsKeys) {
  // `editor` takes a text; dotted keys make it a table, which has no place
  // of its own. The file must not be given up for that.
  const Config c = parse_config_text("\neditor.cmd = \"vim\"\neditor.args = [\n\"-n\"]\nhints = false\n");
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(shown(c.problems[0]), (ShownProblem{"`editor` must be text", 2}));
  EXPECT_FALSE(c.editor.has_value());
  EXPECT_FALSE(c.hints);
}

// Any damage to a file gives a Config whose problems point at its lines, in
// line order, and the loading always ends.
TEST(ConfigLoader, DamagedFilesStillLoad) {
  const std::string base =
      "theme = \"dracula\"\nlanguage = \"de\"\neditor = \"vim\"\n"
      "[keys]\ncopy = [\"F5\", \"Ctrl+C\"]\nview = [\"F3\"]\n"
      "[search]\nname_roots = [\"/a\", \"/b\"]\nmax_results = 50\nwatch = false\n"
      "[chess]\nengine_time = 0x3E8\n[chess.engines.sf]\nThreads = 4\n"
      "[[user_menu]]\nkey = \"g\"\nlabel = \"Log\"\ncommand = \"git log\"\nwhen = \"git\"\n"
      "[gui]\nfont_size = 14.5\n[preview.tools]\npdf = \"off\"\n[themes.mine]\npanel = { fg = \"#fff\" }\n";
  ASSERT_TRUE(parse_config_text(base).problems.empty());
  std::mt19937 random(7);
  const std::string noise = "[]{}=\"',.#\n\r x1-";
  for (int round = 0; round < 150; ++round) {
    std::string text = base;
    for (int cut = 0; cut < 3; ++cut) {
      const std::size_t at = random() % text.size();
      if (random() % 2) text.erase(at, 1 + random() % 3);
      else text.insert(at, 1, noise[random() % noise.size()]);
    }
    const Config c = parse_config_text(text);
    std::size_t lines = 1;
    for (char ch : text) lines += ch == '\n';
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_GE(c.problems[i].line, 1u) << text;
      EXPECT_LE(c.problems[i].line, lines) << text;
    }
  }
}

// Keys and headers nested past the reader's limit are a syntax problem of
// their line or section, not a crash; a deep path within the limit reads.
TEST(ConfigLoader, KeysNestedTooDeeplyLeaveOutTheirLineOrSection) {
  auto path = [](std::size_t parts) {
    std::string out = "a";
    for (std::size_t i = 1; i < parts; ++i) out += ".a";
    return out;
  };
  const std::string deep = path(100'000);
  struct Case {
    std::string text;
    std::uint64_t line;
  } cases[] = {
      {"hints = false\n" + deep + " = 1\nlanguage = \"de\"\n", 2},
      {"hints = false\nlanguage = \"de\"\n[" + deep + "]\nx = 1\n", 3},
      {"hints = false\nlanguage = \"de\"\n[[" + deep + "]]\nx = 1\n", 3},
      // Each alone is within the limit; the header and the key together are not.
      {"hints = false\nlanguage = \"de\"\n[" + path(150) + "]\n" + path(60) + " = 1\n", 4},
      {"hints = false\nlanguage = \"de\"\nx = {" + path(150) + " = {" + path(60) + " = 1}}\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Config config = parse_config_text(c.text);
    ASSERT_EQ(config.problems.size(), 1u);
    EXPECT_EQ(shown(config.problems[0]).line, c.line);
    EXPECT_EQ(render(config.problems[0].message).rfind("not valid TOML: ", 0), 0u) << render(config.problems[0].message);
    EXPECT_NE(render(config.problems[0].message).find("too deeply"), std::string::npos);
    EXPECT_FALSE(config.hints);
    EXPECT_EQ(config.language, "de");
  }
  const Config within = parse_config_text("hints = false\n[" + path(100) + "]\n" + path(99) + " = 1\n");
  EXPECT_TRUE(within.problems.empty());
  EXPECT_FALSE(within.hints);
}

// A file with a fault on every line is read in time proportional to its
// size: after a while the rest is left out as one problem, and what stood
// before the faults is still the user's.
TEST(ConfigLoader, AFileOfFaultsLeavesOutTheRestAsOneProblem) {
  std::string text = "hints = false\n";
  std::size_t lines = 1;
  while (text.size() < 400'000) {
    text += "junk " + std::to_string(lines) + " here ]\n";
    ++lines;
  }
  text += "language = \"de\"\n";
  const Config c = parse_config_text(text);
  EXPECT_FALSE(c.hints);
  EXPECT_EQ(c.language, "auto") << "below the cut";
  ASSERT_FALSE(c.problems.empty());
  EXPECT_LT(c.problems.size(), 200u);
  const ConfigProblem& rest = c.problems.back();
  EXPECT_EQ(rest.message.key, "config.rest_left_out");
  EXPECT_GT(rest.line, 2u);
  EXPECT_LT(rest.line, lines);
  for (std::size_t i = 0; i + 1 < c.problems.size(); ++i)
    EXPECT_EQ(c.problems[i].message.key, "config.bad_toml") << shown(c.problems[i]);
}

TEST(ConfigLoader, FindsTheKeyThatHoldsAPosition) {
  const std::string text =
      "theme = \"nc\"\n"            // 0
      "[search]\n"                  // 1
      "watch = true\n"              // 2
      "[[user_menu]]\n"             // 3
      "key = \"a\"\n"               // 4
      "\n"                          // 5
      "[[user_menu]]\n"             // 6
      "key = \"b\"\n"               // 7
      "[gui]\n"                     // 8
      "font = { a = 1, b = [\n2] }\n";  // 9, 10
  auto parsed = toml::Document::parse(text);
  ASSERT_TRUE(parsed.ok());
  const auto& root = parsed.document->root();
  auto at = [&](std::string_view needle) {
    return find_config_key_span(text, root, "", text.find(needle));
  };
  EXPECT_EQ(at("\"nc\""), (ConfigKeySpan{"theme", 0, 0, std::nullopt}));
  EXPECT_EQ(at("[search]"), (ConfigKeySpan{"search", 1, 2, std::nullopt}));
  EXPECT_EQ(at("true"), (ConfigKeySpan{"search.watch", 2, 2, std::nullopt}));
  EXPECT_EQ(at("\"b\""), (ConfigKeySpan{"user_menu.key", 7, 7, std::nullopt}));
  EXPECT_EQ(find_config_key_span(text, root, "", text.find("[[user_menu]]", 40)),
            (ConfigKeySpan{"user_menu", 6, 7, std::nullopt}));
  EXPECT_EQ(at("[\n2]"), (ConfigKeySpan{"gui.font.b", 9, 10, std::nullopt}));
  EXPECT_EQ(find_config_key_span(text, root, "x", text.find("\"nc\"")), (ConfigKeySpan{"x.theme", 0, 0, std::nullopt}));
  EXPECT_EQ(section_end_line(text, 3), 5u);
  EXPECT_EQ(section_end_line(text, 8), 10u);
}

TEST(ConfigLoader, ProblemTextsBecomeMessages) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"unknown variant `x`, expected `file` or `git`", "`k` must be one of `file` or `git`"},
      {"unknown variant `x`, expected one of `a`, `b`, `c`", "`k` must be one of `a`, `b`, `c`"},
      // An expected sequence of strings counts as text: the first word wins.
      {"invalid type: integer `1`, expected a sequence of strings", "`k` must be text"},
      {"invalid type: integer `1`, expected a sequence", "`k` must be a list, in [ ]"},
      {"invalid type: string \"x\", expected a boolean", "`k` must be `true` or `false`"},
      {"invalid type: string \"x\", expected usize", "`k` must be a number"},
      {"invalid type: integer `1`, expected struct Glyphs", "`k` must be a table"},
      {"invalid type: integer `1`, expected unit", "`k`: invalid type: integer `1`, expected unit"},
      {"invalid value: integer `-1`, expected u32", "`k`: invalid value: integer `-1`, expected u32"},
      {"missing field `command`\nsecond line", "`k`: missing field `command`"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(config_problem_message(c.text, "k")), c.message) << c.text;
}

TEST(ConfigLoader, TheFullReadIsStrict) {
  auto bad_syntax = deserialize_config("a = \n");
  ASSERT_FALSE(bad_syntax.ok());
  auto bad_value = deserialize_config("hints = 1\n");
  ASSERT_FALSE(bad_value.ok());
  auto twice = deserialize_config("[keys]\ncopy = [\"F5\"]\nview = [\"F5\"]\n");
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().msg().key, "err.key_twice");

  auto good = deserialize_config("[git]\nprefer_git = true\n[keys]\nnobody = []\n");
  ASSERT_TRUE(good.ok());
  EXPECT_TRUE(RunningSettings(*good).prefer_git());
  EXPECT_EQ(good->unknown_actions, std::vector<std::string>{"nobody"});
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    fs::create_directories(root_ / "quendral");
    env_.set("XDG_CONFIG_HOME", root_.string());
  }
  fs::path file() const { return root_ / "quendral" / "config.toml"; }
  void write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }

  testing::ScratchDir scratch_;

  fs::path root_;
  testing::ScopedEnv env_;
};

TEST_F(ConfigFileTest, AMissingFileGivesTheDefaults) {
  auto c = load_config();
  ASSERT_TRUE(c.ok());
  EXPECT_TRUE(*c == default_config());
  EXPECT_EQ(load_search_config(), default_config().search);
}

// What cannot be read as text fails the load with "config: " and why, at
// once: a pipe does not hold it up, a device does not fill the memory. The
// search set-up reads each as an empty file.
TEST_F(ConfigFileTest, AFileThatCannotBeReadAsTextIsAnError) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* why;  // the end of the rendered error
  } cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "It is a folder"},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is not a plain file: not read"},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is not a plain file: not read"},
      {"too large",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(kConfigFileCap + 1, '#'); },
       "is larger than 4.0 MB: not read"},
      {"not UTF-8",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "[search]\nname_roots = [\"/data/caf\xE9\"]\n"; },
       "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file());
    c.make(file());
    auto loaded = load_config();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().msg().key, "config.load_failed");
    const std::string text = render(loaded.error());
    EXPECT_EQ(text.rfind("config: " + file().string(), 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(c.why)) << text;
    EXPECT_EQ(load_search_config(), default_config().search);
  }
}

TEST_F(ConfigFileTest, ALinkedFileIsReadWhereItLies) {
  std::ofstream(root_ / "elsewhere.toml") << "hints = false\n";
  fs::create_symlink(root_ / "elsewhere.toml", file());
  auto c = load_config();
  ASSERT_TRUE(c.ok());
  EXPECT_FALSE(c->hints);
}

TEST_F(ConfigFileTest, ProblemsAreReportedFromTheFile) {
  write("language = \"de\"\r\n[search]\r\nmax_results = \"many\"\r\n");
  auto c = load_config();
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->language, "de");
  ASSERT_EQ(c->problems.size(), 1u);
  EXPECT_EQ(shown(c->problems[0]), (ShownProblem{"`search.max_results` must be a number", 3}));
}

}  // namespace
}  // namespace quendral
