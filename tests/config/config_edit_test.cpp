/*
 * Checks editing a TOML configuration as text, where a single value changes and comments, spacing
 * and line ends around it stay as written. It works upwards in layers: pure functions from text to
 * text first, then the spelling of values, then the check that an edit adds no new problem, and
 * last the edits on real files. The file tests work in scratch folders and compare whole contents,
 * so a lost byte, a replaced link or a lost parallel edit fails them. The last group covers the
 * commented example blocks appended to a file and the line reported for them.
 */
#include "core/config/config_edit.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "core/config/config_edit_lock.h"
#include "core/config/starter_blocks.h"
#include "core/i18n/render.h"
#include "core/toml/document.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

// Other kinds of error give their debug text instead of a key, so a failed comparison prints the
// real error.
std::string error_key(const Error& e) { return e.kind() == ErrorKind::Message ? e.msg().key : e.debug_text(); }

// ---- setting a value on the text ----------------------------------------------

struct SetCase {
  // Becomes the end of the GoogleTest name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  std::string before;
  // One element for each table on the way down and the key itself last: {"search", "max_results"}
  // is max_results in [search].
  std::vector<std::string> path;
  ConfigValue value;
  // The whole text expected, not just the changed line, so a stray change anywhere fails the case.
  std::string after;
};

class SetValueTest : public ::testing::TestWithParam<SetCase> {};

// The exact comparison comes first. The parse after it then proves that the result, and with it
// the expected text of a passing case, is valid TOML.
TEST_P(SetValueTest, ChangesOnlyTheValue) {
  const SetCase& c = GetParam();
  // Despite its name, parse_config_toml is the setter: it takes a text, a path and a value, and
  // gives back the whole text with that value written in.
  Result<std::string> out = parse_config_toml(c.before, c.path, c.value);
  ASSERT_TRUE(out.ok()) << out.error().debug_text();
  EXPECT_EQ(*out, c.after);
  EXPECT_TRUE(toml::Document::parse(*out).ok());
}

// The uneven spacing, the trailing comments and the single quotes are what writing the file anew
// from parsed data would lose. The final line feed matters too: one case expects a new table
// directly behind this text. Changing a line here means changing the expected texts below as well.
const std::string kCommented =
    "# my settings\n"
    "\n"
    "show_hidden = true  # always\n"
    "\n"
    "[search]\n"
    "  meaning   = false\n"
    "max_results = 500   # plenty\n"
    "\n"
    "# the git part\n"
    "[git]\n"
    "prefer_git = 'yes'\n";

// A new key goes below the last key of its table, before the blank line and comment that lead to
// the next header. The form already in use is kept: inside an inline table even a missing subtable
// is written inline, and `search.meaning` gets a `search.max` beside it, not a header. Setting a
// plain value over a table removes the table: with `c.x = 1 # old` and a later `c.y = 3`, setting
// c to 5 gives `c = 5 # old` in the first place and drops the second line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetValueTest,
    ::testing::Values(
        SetCase{"ReplaceKeepsSpacingAndComment", kCommented, {"search", "max_results"}, ConfigValue::integer(42),
                "# my settings\n\nshow_hidden = true  # always\n\n[search]\n  meaning   = false\n"
                "max_results = 42   # plenty\n\n# the git part\n[git]\nprefer_git = 'yes'\n"},
        SetCase{"NewKeyAfterTheTablesLastKey", kCommented, {"search", "roots"}, ConfigValue::texts({"~/a", "b\"c"}),
                "# my settings\n\nshow_hidden = true  # always\n\n[search]\n  meaning   = false\n"
                "max_results = 500   # plenty\nroots = [\"~/a\", \"b\\\"c\"]\n\n# the git part\n[git]\n"
                "prefer_git = 'yes'\n"},
        SetCase{"MissingTableGoesAtTheEnd", kCommented, {"chess", "book"}, ConfigValue::text("a.bin"),
                kCommented + "[chess]\nbook = \"a.bin\"\n"},
        SetCase{"MissingFileText", "", {"search", "meaning"}, ConfigValue::boolean(true), "[search]\nmeaning = true\n"},
        SetCase{"NoFinalLineFeed", "a = 1", {"search", "meaning"}, ConfigValue::boolean(true),
                "a = 1\n[search]\nmeaning = true\n"},
        SetCase{"CrLfStaysCrLf", "# c\r\n[search]\r\nmeaning = false\r\n", {"search", "k"}, ConfigValue::integer(1),
                "# c\r\n[search]\r\nmeaning = false\r\nk = 1\r\n"},
        SetCase{"CrLfNewTable", "a = 1\r\n", {"git", "k"}, ConfigValue::integer(1), "a = 1\r\n[git]\r\nk = 1\r\n"},
        SetCase{"InsideInlineTable", "chess = { book = \"a.bin\" }  # mine\n", {"chess", "board"},
                ConfigValue::text("wood"), "chess = { book = \"a.bin\", board = \"wood\" }  # mine\n"},
        SetCase{"MissingTableUnderInlineIsInline", "preview = { a = 1 }\n", {"preview", "tools", "pdf"},
                ConfigValue::text("off"), "preview = { a = 1, tools = { pdf = \"off\" } }\n"},
        SetCase{"ValueOverInlineTable", "[s]\nt = { a = 1 } # keep\n", {"s", "t"}, ConfigValue::integer(2),
                "[s]\nt = 2 # keep\n"},
        SetCase{"TableUnderTheKeyGivesWay", "[a]\nb = 1\n[a.c]\nx = 1\n", {"a", "c"}, ConfigValue::integer(2),
                "[a]\nb = 1\nc = 2\n"},
        SetCase{"DottedKeysUnderTheKeyGiveWayInPlace", "[s]\na = 1\nc.x = 1 # old\nb = 2\n  c.y = 3\n", {"s", "c"},
                ConfigValue::integer(5), "[s]\na = 1\nc = 5 # old\nb = 2\n"},
        SetCase{"DottedKeysInsideDottedKeys", "s.c.x = 1\ns.d = 2\n", {"s", "c"}, ConfigValue::integer(5),
                "s.c = 5\ns.d = 2\n"},
        SetCase{"DottedKeysTable", "search.meaning = false\n", {"search", "max"}, ConfigValue::integer(3),
                "search.meaning = false\nsearch.max = 3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetValueErrors, SayWhatIsWrong) {
  struct Case {
    std::string text;
    std::vector<std::string> path;
    std::string key;
    std::string arg;  // the {key} of "err.not_a_table"
  };
  // An empty path is refused even when the text is good. The name given for a part that is no
  // table is that part alone: for s.a.b, where a is a list, it is "a", not "s.a". A list of tables
  // such as [[user_menu]] does not count as a table here.
  const Case cases[] = {
      {"a = \"unclosed\n", {"search", "meaning"}, "config_edit.bad_toml", ""},
      {"a = 1\n", {}, "config_edit.no_key", ""},
      {"search = 3\n", {"search", "meaning"}, "err.not_a_table", "search"},
      {"[[user_menu]]\nkey = \"x\"\n", {"user_menu", "label"}, "err.not_a_table", "user_menu"},
      {"s = { a = [1] }\n", {"s", "a", "b"}, "err.not_a_table", "a"},
  };
  for (const Case& c : cases) {
    Result<std::string> out = parse_config_toml(c.text, c.path, ConfigValue::boolean(true));
    ASSERT_FALSE(out.ok()) << c.text;
    EXPECT_EQ(error_key(out.error()), c.key) << c.text;
    // An empty arg marks the errors for which no name is checked. The pointer is asserted before
    // it is read, because a missing argument comes back as null.
    if (!c.arg.empty()) {
      ASSERT_NE(out.error().msg().arg("key"), nullptr);
      EXPECT_EQ(*out.error().msg().arg("key"), c.arg);
    }
  }
}

TEST(SetValueErrors, BrokenTextNamesTheFault) {
  Result<std::string> out = parse_config_toml("[search\n", {"search", "meaning"}, ConfigValue::boolean(true));
  ASSERT_FALSE(out.ok());
  // One line, the file's line number in it.
  const std::string text = render(out.error());
  EXPECT_NE(text.find("line 1"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

// ---- removing a key ---------------------------------------------------------

TEST(RemoveConfigValue, TakesTheLineAndTidiesEmptyTables) {
  struct Case {
    std::string before;
    std::vector<std::string> path;
    std::string after;
  };
  // A table emptied by the removal goes too, along with the blank line above it, unless a comment
  // is attached: one above the header or behind it keeps the header, and one behind an inline
  // table leaves `{}`. Removing "chess" as a whole also takes [chess.engines.x] but leaves the
  // comment line below it. A list over several lines goes completely, and the last inline entry
  // takes the comma before it along.
  const Case cases[] = {
      {"[chess]\nbook = \"x\"\n", {"chess", "book"}, ""},
      {"a = 1\n\n[chess]\nbook = \"x\"   # mine\n", {"chess", "book"}, "a = 1\n"},
      {"[chess]\nbook = \"x\"\nboard = 1\n", {"chess", "book"}, "[chess]\nboard = 1\n"},
      {"# my chess\n[chess]\nbook = \"x\"\n", {"chess", "book"}, "# my chess\n[chess]\n"},
      {"[chess] # mine\nbook = \"x\"\n", {"chess", "book"}, "[chess] # mine\n"},
      {"[chess]\r\nbook = 1\r\nboard = 2\r\n", {"chess", "book"}, "[chess]\r\nboard = 2\r\n"},
      {"[chess.engines.x]\nThreads = 4\n[git]\na = 1\n", {"chess", "engines", "x", "Threads"}, "[git]\na = 1\n"},
      {"[chess]\nbook = 1\n[chess.engines.x]\nThreads = 4\n", {"chess", "engines", "x", "Threads"},
       "[chess]\nbook = 1\n"},
      {"chess = { book = \"x\", board = 1 }\n", {"chess", "book"}, "chess = { board = 1 }\n"},
      {"chess = { book = \"x\", board = 1 }\n", {"chess", "board"}, "chess = { book = \"x\" }\n"},
      {"a = 1\nchess = { book = \"x\" }\n", {"chess", "book"}, "a = 1\n"},
      {"chess = { book = \"x\" } # keep\n", {"chess", "book"}, "chess = {} # keep\n"},
      {"[s]\nlist = [\n  1,\n  2,\n]\nb = 2\n", {"s", "list"}, "[s]\nb = 2\n"},
      {"a = 1\n\n[chess]\nbook = 1\n[chess.engines.x]\nThreads = 4\n# left\n[git]\nb = 2\n", {"chess"},
       "a = 1\n# left\n[git]\nb = 2\n"},
      // Nothing to remove: unchanged, nothing tidied.
      {"[chess]\n", {"chess", "book"}, "[chess]\n"},
      {"a = 1\n", {"chess", "book"}, "a = 1\n"},
      {"chess = 3\n", {"chess", "book"}, "chess = 3\n"},
  };
  for (const Case& c : cases) {
    Result<std::string> out = remove_config_value(c.before, c.path);
    // A key that is not there still counts as success, with the text returned as it was.
    ASSERT_TRUE(out.ok()) << c.before << out.error().debug_text();
    EXPECT_EQ(*out, c.after) << c.before;
  }
}

// Unlike a missing key, these are errors: broken text cannot be edited reliably by position, and
// an empty path names nothing to remove.
TEST(RemoveConfigValue, RefusesBrokenTextAndEmptyPath) {
  EXPECT_EQ(error_key(remove_config_value("a = \n", {"a"}).error()), "config_edit.bad_toml");
  EXPECT_EQ(error_key(remove_config_value("a = 1\n", {}).error()), "config_edit.no_key");
}

// ---- values -----------------------------------------------------------------

TEST(ConfigValueTest, SpellsValuesAsTomlReadsThem) {
  // The expected text holds a backslash and an n, not a real line feed, which a TOML string in
  // single double-quotes may not contain.
  EXPECT_EQ(ConfigValue::text("a \"b\"\n").toml(), "\"a \\\"b\\\"\\n\"");
  EXPECT_EQ(ConfigValue::boolean(false).toml(), "false");
  EXPECT_EQ(ConfigValue::integer(-7).toml(), "-7");
  // The ".0" matters: TOML would read a bare 1 back as an integer, not as a float.
  EXPECT_EQ(ConfigValue::number(1).toml(), "1.0");
  EXPECT_EQ(ConfigValue::number(0.25).toml(), "0.25");
  EXPECT_EQ(ConfigValue::texts({}).toml(), "[]");
  EXPECT_EQ(ConfigValue::table({}).toml(), "{}");
  // A key with a space must be quoted, while a plain one such as b stays bare. The entries keep
  // the order in which they were given.
  EXPECT_EQ(ConfigValue::table({{"my key", ConfigValue::integer(1)}, {"b", ConfigValue::texts({"x"})}}).toml(),
            "{ \"my key\" = 1, b = [\"x\"] }");
}

TEST(ConfigValueTest, TakesExactlyOneTomlValue) {
  // Spaces around the value and line breaks inside a list are accepted, and so is a date.
  for (const char* good : {"500", " \"dark\" ", "[1,\n 2]", "{ a = 1 }", "1979-05-27"})
    EXPECT_TRUE(ConfigValue::from_toml(good).ok()) << good;
  // Text beyond the one value is refused even where it would be valid in a file: "1\nb = 2" would
  // bring in a second key, and the comment in "1 # note" would swallow what follows it in an
  // inline table.
  for (const char* bad : {"", "dark", "1 2", "1\nb = 2", "1 # note", "[1"})
    EXPECT_FALSE(ConfigValue::from_toml(bad).ok()) << bad;
}

// ---- validation -----------------------------------------------------------------

// A reader stand-in: every line "bad = <word>" is a problem named by the word.
ConfigTextCheck fake_reader(std::string_view text) {
  ConfigTextCheck check;
  // Lines count from 1 here, unlike the results of find_header_line, which count from 0.
  std::size_t line = 1, start = 0;
  // With `<=`, the empty rest after a final line feed is looked at as well; substr allows a start
  // equal to the size. The loop then ends at the break, since no further line feed is found.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view l = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (l.starts_with("bad = ")) check.problems.push_back({Message::as_is(std::string(l.substr(6))), line});
    if (end == std::string_view::npos) break;
    start = end + 1;
    ++line;
  }
  // The strict error is set only when there is a problem, and carries the first one as its
  // argument.
  if (!check.problems.empty()) check.strict_error = Error::message("strict", {message_arg("first", check.problems[0].message)});
  return check;
}

TEST(ValidateConfigEdit, AcceptsOnlyEditsThatAddNoProblem) {
  struct Case {
    std::string old_text, new_text;
    bool accepted;
  };
  const Case cases[] = {
      {"a = 1\n", "a = 2\n", true},
      {"a = 1\n", "bad = x\n", false},
      {"bad = x\na = 1\n", "a = 2\n\nbad = x\n", true},       // the same problem, another line
      {"bad = x\n", "bad = x\nbad = x\n", true},              // how often does not matter
      {"bad = x\n", "bad = x\nbad = y\n", false},             // a new problem
      {"bad = x\n", "ok = 1\n", true},
  };
  for (const Case& c : cases) {
    Status st = validate_config_edit(c.old_text, c.new_text, fake_reader);
    EXPECT_EQ(st.ok(), c.accepted) << c.old_text << " -> " << c.new_text;
    if (!st.ok()) {
      // The refusal is the strict error of the reader that was passed in, handed on with its own
      // key.
      EXPECT_EQ(st.error().msg().key, "strict");
    }
  }
}

// The check is a parameter: check_toml_syntax takes the place of fake_reader and looks at the
// syntax alone.
TEST(ValidateConfigEdit, TheSyntaxCounterChecksTheSyntax) {
  EXPECT_TRUE(validate_config_edit("", "a = 1\n", check_toml_syntax).ok());
  Status st = validate_config_edit("", "a = [\n", check_toml_syntax);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().msg().key, "config_edit.bad_toml");
}

// Without a counter, an edit is checked by the configuration reader, as the
// program checks it: a value of the wrong kind is refused, not only broken
// syntax.
TEST(ValidateConfigEdit, DefaultIsTheConfigurationReader) {
  EXPECT_TRUE(validate_config_edit("", "hints = false\n").ok());
  EXPECT_FALSE(validate_config_edit("", "hints = 1\n").ok());
  EXPECT_FALSE(validate_config_edit("", "a = [\n").ok());
}

// ---- editing the file ----------------------------------------------------------------

TEST(EditConfigFile, CreatesAMissingFileAndFolder) {
  ScratchDir dir;
  // The folder quendral does not exist yet, so the edit has to make it before it can write the
  // file.
  fs::path file = dir / "quendral/config.toml";
  Result<std::string> out = edit_config_file_at(file, {"search", "meaning"}, ConfigValue::boolean(true));
  ASSERT_TRUE(out.ok()) << out.error().debug_text();
  EXPECT_EQ(read_file(file), "[search]\nmeaning = true\n");
  // A successful edit returns the text now in the file, so a caller need not read it again.
  EXPECT_EQ(*out, read_file(file));
}

TEST(EditConfigFile, KeepsEverythingElseByteForByte) {
  ScratchDir dir;
  fs::path file = dir / "config.toml";
  write_file(file, kCommented);
  ::chmod(file.c_str(), 0600);
  ASSERT_TRUE(edit_config_file_at(file, {"git", "prefer_git"}, ConfigValue::boolean(true)).ok());
  // Only the five characters of 'yes', quotes included, may differ from the original.
  std::string expected = kCommented;
  expected.replace(expected.find("'yes'"), 5, "true");
  EXPECT_EQ(read_file(file), expected);
  // A file written anew would usually get wider permissions from the default mask, so 0600 shows
  // that the old mode was carried over.
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST(EditConfigFile, ChangesALinkedFileWhereItLies) {
  ScratchDir dir;
  fs::create_directories(dir / "dotfiles");
  fs::create_directories(dir / "conf");
  write_file(dir / "dotfiles/quendral.toml", "# mine\n[search]\nmeaning = false\n");
  // The target is relative to the folder of the link, not to the working directory, so the edit
  // must resolve it from conf.
  fs::create_symlink("../dotfiles/quendral.toml", dir / "conf/config.toml");
  ASSERT_TRUE(edit_config_file_at(dir / "conf/config.toml", {"search", "meaning"}, ConfigValue::boolean(true)).ok());
  // symlink_status does not follow the link. Had the edit put a new file in the link's place, this
  // would fail.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "conf/config.toml")));
  EXPECT_EQ(read_file(dir / "dotfiles/quendral.toml"), "# mine\n[search]\nmeaning = true\n");
}

// A link whose target is missing is not an error: the file is created at the target, and the link
// stays.
TEST(EditConfigFile, ALinkToAMissingFileMakesTheTarget) {
  ScratchDir dir;
  fs::create_symlink(dir / "real.toml", dir / "config.toml");
  ASSERT_TRUE(edit_config_file_at(dir / "config.toml", {"search", "meaning"}, ConfigValue::boolean(true)).ok());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "config.toml")));
  EXPECT_EQ(read_file(dir / "real.toml"), "[search]\nmeaning = true\n");
}

TEST(EditConfigFile, RefusedEditsLeaveTheFileUntouched) {
  ScratchDir dir;
  fs::path file = dir / "config.toml";
  struct Case {
    std::string text;
    std::vector<std::string> path;
    ConfigValue value;
    std::string key;
  };
  // The first two are refused by the edit of the text itself. The third is a valid edit that only
  // the check turns down: setting x.bad writes `bad = "x"`, which the reader below reports.
  const Case cases[] = {
      {"# broken\n[search\nmeaning = 1\n", {"search", "meaning"}, ConfigValue::boolean(true), "config_edit.bad_toml"},
      {"search = 3\n", {"search", "meaning"}, ConfigValue::boolean(true), "err.not_a_table"},
      {"# clean\n", {"x", "bad"}, ConfigValue::text("x"), "strict"},  // the edit adds a problem
  };
  auto reader = [](std::string_view text) {
    ConfigTextCheck c;
    if (text.find("bad = ") != std::string_view::npos) {
      c.strict_error = Error::message("strict");
      c.problems.push_back({Message::as_is("bad"), 1});
    }
    return c;
  };
  for (const Case& c : cases) {
    write_file(file, c.text);
    Result<std::string> out = edit_config_file_at(file, c.path, c.value, reader);
    ASSERT_FALSE(out.ok()) << c.text;
    EXPECT_EQ(error_key(out.error()), c.key);
    EXPECT_EQ(read_file(file), c.text);
  }
  // The only entry left is the config file: no temporary or lock file may stay beside it after a
  // refusal.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(EditConfigFile, UnreadableFilesNameTheResolvedPath) {
  ScratchDir dir;
  fs::create_directories(dir / "folder.toml");
  Result<std::string> out = edit_config_file_at(dir / "folder.toml", {"a", "b"}, ConfigValue::integer(1));
  ASSERT_FALSE(out.ok());
  // A folder fails as an I/O error with the path as its detail, while the pipe below gives a
  // message with the path as an argument. Both name the path with links resolved, hence
  // fs::canonical.
  EXPECT_EQ(out.error().kind(), ErrorKind::Io);
  EXPECT_EQ(out.error().detail(), fs::canonical(dir / "folder.toml").string());

  // A pipe is not waited on: it is no plain file.
  ASSERT_EQ(::mkfifo((dir / "pipe.toml").c_str(), 0600), 0);
  out = edit_config_file_at(dir / "pipe.toml", {"a", "b"}, ConfigValue::integer(1));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().msg().key, "file.not_plain");
  EXPECT_EQ(*out.error().msg().arg("path"), fs::canonical(dir / "pipe.toml").string());

  // The byte E9 is an accented e in Latin-1 but not valid UTF-8 at this place. The edit must
  // refuse such a file and leave its bytes alone.
  write_file(dir / "latin1.toml", "a = \"caf\xE9\"\n");
  out = edit_config_file_at(dir / "latin1.toml", {"a", "b"}, ConfigValue::integer(1));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().msg().key, "config_edit.not_utf8");
  EXPECT_EQ(read_file(dir / "latin1.toml"), "a = \"caf\xE9\"\n");
}

TEST(EditConfigFile, UsesTheProgramsConfigFolder) {
  ScratchDir dir;
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", dir.path().string());
  ASSERT_TRUE(edit_config_file({"search", "meaning"}, ConfigValue::boolean(true)).ok());
  EXPECT_EQ(read_file(dir / "quendral/config.toml"), "[search]\nmeaning = true\n");
}

// Each edit reads the whole file and writes it back, so two that overlap without a lock would lose
// one of the keys. The 8 threads write 5 keys each, and all 40 must be there at the end.
TEST(EditConfigFile, EditsFromManyThreadsAreNotLost) {
  ScratchDir dir;
  fs::path file = dir / "config.toml";
  constexpr int kThreads = 8, kEach = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // The results are dropped inside the threads; an edit that failed shows up later as a
      // missing key.
      for (int i = 0; i < kEach; ++i)
        (void)edit_config_file_at(file, {"t" + std::to_string(t), "k" + std::to_string(i)}, ConfigValue::integer(i));
    });
  for (std::thread& th : threads) th.join();
  toml::ParseResult parsed = toml::Document::parse(read_file(file));
  ASSERT_TRUE(parsed.ok());
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i)
      EXPECT_NE(parsed.document->find({"t" + std::to_string(t), "k" + std::to_string(i)}), nullptr) << t << " " << i;
}

// ---- starter blocks ---------------------------------------------------------------------

TEST(FindHeaderLine, MatchesWrittenAndCommentedHeaders) {
  struct Case {
    std::string text;
    // Counted from 0, and empty when no line matches.
    std::optional<std::size_t> line;
  };
  // A header counts whether written or commented out, with any number of # signs and white space
  // before it. It must be the first thing after those, so "[keys]" inside a value does not match.
  // What follows the closing bracket is not looked at, hence the match on "[keys]x", and the first
  // of several matches wins.
  const Case cases[] = {
      {"[keys]\n", 0},
      {"a = 1\n# [keys]\n", 1},
      {"a = 1\n  ##  [keys] # note\n", 1},
      {"\t#[keys]", 0},
      {"[keys]x\n", 0},
      {"[keys.extra]\n", std::nullopt},
      {"a = \"[keys]\"\n", std::nullopt},
      {"", std::nullopt},
      {"x\n\n[keys]\n[keys]\n", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(find_header_line(c.text, "[keys]"), c.line) << c.text;
}

TEST(StarterBlocks, AppendAfterABlankLineAndPointPastTheHeader) {
  ScratchDir dir;
  fs::path file = dir / "config.toml";
  struct Case {
    std::string before;
    std::string after;
    std::size_t line;
  };
  const std::string block = keys_block();
  // An empty file gets no blank line before the block. "a = 1" without a line end gets one first,
  // and so gives the same result as with it. Two lines then stand above the block, which moves the
  // reported line from 4 to 6. For a header already there, the line is that of the header itself,
  // counted from 1.
  const Case cases[] = {
      {"", block, 4},
      {"a = 1", "a = 1\n\n" + block, 6},
      {"a = 1\n", "a = 1\n\n" + block, 6},
      {"a = 1\n#[keys]\n", "a = 1\n#[keys]\n", 2},  // already there: nothing written
  };
  for (const Case& c : cases) {
    write_file(file, c.before);
    Result<StarterBlockPlace> place = add_starter_block_at(file, block, "[keys]");
    ASSERT_TRUE(place.ok()) << place.error().debug_text();
    EXPECT_EQ(place->line, c.line) << c.before;
    // The path comes back as it was passed in.
    EXPECT_EQ(place->path, file);
    EXPECT_EQ(read_file(file), c.after) << c.before;
  }
  // A block is an in-place edit like any other: one that would leave the
  // file with a problem it did not have is refused, and the file stays.
  write_file(file, "broken = [\n");
  EXPECT_FALSE(add_starter_block_at(file, block, "[keys]").ok());
  EXPECT_EQ(read_file(file), "broken = [\n");
}

TEST(StarterBlocks, CrLfFileGetsCrLfLines) {
  ScratchDir dir;
  fs::path file = dir / "config.toml";
  write_file(file, "a = 1\r\n");
  Result<StarterBlockPlace> place = add_starter_block_at(file, engine_options_block("x"), engine_options_header("x"));
  ASSERT_TRUE(place.ok());
  // Counted from 1: the old line, the blank one, the comment, the header, and then the fifth line,
  // `# Threads = 4`, the first below the header.
  EXPECT_EQ(place->line, 5u);
  EXPECT_EQ(read_file(file),
            "a = 1\r\n\r\n# The chess engine's own options, as it names them: docs/previews/chess-play.md\r\n"
            "# [chess.engines.x]\r\n# Threads = 4\r\n");
}

TEST(StarterBlocks, GiveTheConfigPathButWriteTheLinkedFile) {
  ScratchDir dir;
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", (dir / "conf").string());
  fs::create_directories(dir / "conf/quendral");
  write_file(dir / "real.toml", "a = 1\n");
  fs::create_symlink(dir / "real.toml", dir / "conf/quendral/config.toml");
  Result<StarterBlockPlace> place = add_preview_image_example("tika");
  ASSERT_TRUE(place.ok());
  // The place names the link, not real.toml, unlike the read errors above, which give the resolved
  // path.
  EXPECT_EQ(place->path, dir / "conf/quendral/config.toml");
  // Two lines above the block, its comment and its header make four, so the fifth is the `# tika =
  // ...` line.
  EXPECT_EQ(place->line, 5u);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "conf/quendral/config.toml")));
  EXPECT_EQ(read_file(dir / "real.toml"), "a = 1\n\n" + preview_image_block("tika"));
}

// Only ASCII letters, digits, hyphens and underscores may stand in a bare TOML key. Other names
// are quoted, and double quotes within the name are dropped: Lc0 "big" becomes "Lc0 big".
TEST(StarterBlocks, EngineNamesAreQuotedUnlessPlain) {
  EXPECT_EQ(engine_options_header("Stock-fish_16"), "[chess.engines.Stock-fish_16]");
  EXPECT_EQ(engine_options_header("Lc0 \"big\""), "[chess.engines.\"Lc0 big\"]");
  EXPECT_EQ(engine_options_header("caf\xC3\xA9"), "[chess.engines.\"caf\xC3\xA9\"]");
  EXPECT_EQ(preview_image_block("tika"),
            "# An image of your own for a preview tool: docs/previews/containers.md\n# [preview.images]\n"
            "# tika = \"registry.invalid/tika:latest\"\n");
}

}  // namespace
}  // namespace quendral
