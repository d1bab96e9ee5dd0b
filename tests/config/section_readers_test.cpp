// The values of each section as config.toml gives them: what is read, and
// what each wrong value is reported as.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/i18n/render.h"
#include "core/config/config_loader.h"
#include "core/config/section_readers.h"
#include "core/toml/document.h"
#include "tests/support/shown_problem.h"

namespace quendral {
namespace {

using testing::ShownProblem;
using testing::shown;

// One wrong value: the file, the one message it gives, and its line.
struct Refused {
  // A whole config.toml, which must hold exactly one mistake.
  std::string text;
  std::string message;
  // Counted from 1. It is the line of the wrong value or, for a field missing from a menu entry,
  // the line where the entry begins.
  std::uint64_t line;
};

// A count other than one ends this function at once, since problems[0] may not exist; the cases
// after it are then not tried. The text is printed with each failure, as the cases have no names.
void expect_refused(const std::vector<Refused>& cases) {
  for (const auto& c : cases) {
    const Config config = parse_config_text(c.text);
    ASSERT_EQ(config.problems.size(), 1u) << c.text;
    EXPECT_EQ(render(config.problems[0].message), c.message) << c.text;
    EXPECT_EQ(config.problems[0].line, c.line) << c.text;
  }
}

// Uses EXPECT because GoogleTest's fatal assertions need a function that returns void. The
// configuration is therefore returned even when problems were found.
Config read_clean(const std::string& text) {
  Config config = parse_config_text(text);
  EXPECT_TRUE(config.problems.empty()) << text << "\n" << (config.problems.empty() ? "" : render(config.problems[0].message));
  return config;
}

// Forty digits, about 1.2e39, which is more than even an unsigned 128-bit integer holds (about
// 3.4e38).
const std::string kForty = "1234567890123456789012345678901234567890";

// Takes values at the edges of their types and in TOML's other notations: 0x3E8 is 3*256 + 14*16 +
// 8 = 1000, and 0o17 is 8 + 7 = 15. 4294967295 is the largest u32 and 18446744073709551615 the
// largest u64, which is beyond TOML's usual signed 64 bits.
TEST(SectionReaders, NumbersAreReadInTheirWidth) {
  Config c = read_clean(
      "[chess]\nengine_time = 0x3E8\nengine_lines = 0\nreview_time = 4294967295\n"
      "engine_nodes = 18446744073709551615\n"
      "[gui]\nfont_size = 13\nline_height = 1e39\n"
      "[search]\nask_context = 8192\nmax_results = 0\n[preview]\ntimeout = 0o17\n");
  EXPECT_EQ(c.chess.engine_time, 1000u);
  EXPECT_EQ(c.chess.engine_lines, 0u);
  EXPECT_EQ(c.chess.review_time, 4294967295u);
  EXPECT_EQ(c.chess.engine_nodes, 18446744073709551615u);
  EXPECT_EQ(c.gui.font_size, 13.0f);
  // 1e39 fits a double but not a float, so it narrows to infinity without a problem. 1e400 doesn't
  // fit a double either and is refused in the next test.
  EXPECT_TRUE(std::isinf(c.gui.line_height) && c.gui.line_height > 0);
  EXPECT_EQ(c.search.ask_context, 8192u);
  EXPECT_EQ(c.search.max_results, 0u);
  EXPECT_EQ(c.preview.timeout, 15u);
}

TEST(SectionReaders, WrongNumbers) {
  // The message depends on how far the value is from fitting. A whole number outside the field's
  // range is quoted with the type wanted, as with 4294967296, one more than a u32 holds. A value
  // of another kind "must be a number"; so must 1000.0, since a float isn't taken for an integer,
  // and 28446744073709551615, which is beyond u64. The forty digits are reported as overflowed,
  // even under a key no field has.
  expect_refused({
      {"[chess]\nengine_time = -1\n", "`chess.engine_time`: invalid value: integer `-1`, expected u32", 2},
      {"[chess]\nengine_time = 4294967296\n",
       "`chess.engine_time`: invalid value: integer `4294967296`, expected u32", 2},
      {"[chess]\n\nengine_time = 1000.0\n", "`chess.engine_time` must be a number", 3},
      {"[chess]\nengine_time = \"1000\"\n", "`chess.engine_time` must be a number", 2},
      {"[chess]\nengine_time = [1]\n", "`chess.engine_time` must be a number", 2},
      {"[chess]\nengine_nodes = -5\n", "`chess.engine_nodes`: invalid value: integer `-5`, expected u64", 2},
      {"[chess]\nengine_nodes = 28446744073709551615\n", "`chess.engine_nodes` must be a number", 2},
      {"[chess]\nengine_nodes = " + kForty + "\n", "`chess.engine_nodes`: integer number overflowed", 2},
      {"[search]\nmax_results = -1\n", "`search.max_results`: invalid value: integer `-1`, expected usize", 2},
      {"[search]\nmax_results = 10.5\n", "`search.max_results` must be a number", 2},
      {"[gui]\nfont_size = \"13\"\n", "`gui.font_size` must be a number", 2},
      {"[gui]\nline_height = 1e400\n", "`gui.line_height`: floating-point number overflowed", 2},
      {"[preview]\ntimeout = -1\n", "`preview.timeout`: invalid value: integer `-1`, expected u64", 2},
      // Inside a key that names no field, only a number no reader could hold counts.
      {"[search]\nfuture = [1, " + kForty + "]\n", "`search.future`: integer number overflowed", 2},
  });
}

TEST(SectionReaders, AWrongValueLeavesTheOthersOfItsSection) {
  const Config c = parse_config_text("[chess]\nengine_time = true\nengine_depth = 30\nnotation = \"letters\"\n");
  ASSERT_EQ(c.problems.size(), 1u);
  // The default, standing in for the refused `true`, while the two keys after it are still read.
  EXPECT_EQ(c.chess.engine_time, 1000u);
  EXPECT_EQ(c.chess.engine_depth, 30u);
  EXPECT_EQ(c.chess.notation, "letters");
}

TEST(SectionReaders, Lists) {
  Config c = read_clean("[search]\nname_roots = []\ntext_roots = [\"~/a\", \"~/a\"]\nname_exclude = [\"x\"]\n");
  EXPECT_TRUE(c.search.name_roots.empty());
  // A repeated entry is kept, and the order stays as written.
  EXPECT_EQ(c.search.text_roots, (std::vector<std::string>{"~/a", "~/a"}));
  EXPECT_EQ(c.search.name_exclude, std::vector<std::string>{"x"});

  // A wrong item is reported under the list's key, without its place in the list.
  expect_refused({
      {"[search]\nname_roots = \"/a\"\n", "`search.name_roots` must be a list, in [ ]", 2},
      {"[search]\ntext_exclude = [\"a\", 3]\n", "`search.text_exclude` must be text", 2},
      {"[search]\ncloud_read = [true]\n", "`search.cloud_read` must be text", 2},
      {"search = 5\n", "`search` must be a table", 1},
      {"[search]\nwatch = \"no\"\n", "`search.watch` must be `true` or `false`", 2},
  });
  c = parse_config_text("[search]\ntext_exclude = [\"a\", 3]\n");
  // One wrong item drops the whole list: the good "a" goes too, and the field has its default. A
  // table of texts, tested below, loses just the wrong entry.
  EXPECT_EQ(c.search.text_exclude, default_search_config().text_exclude);
}

TEST(SectionReaders, TheSmallSections) {
  Config c = read_clean(
      "[preview]\ntools = { pdf = \"container\", latex = \"off\" }\nimages = { mine = \"x/y:1\" }\n"
      "[git]\nlast_commit = false\ntool = \"tig\"\n[archive]\ndisk_images = true\n"
      "[gui]\ntheme = \"dos\"\nfont_size = 13.5\n");
  ASSERT_EQ(c.preview.tools.size(), 2u);
  // The map is sorted by name, so latex comes first although pdf is written first.
  EXPECT_EQ(c.preview.tools.begin()->first, "latex");
  EXPECT_EQ(c.preview.images.at("mine"), "x/y:1");
  // The file's images are laid over the defaults instead of replacing them. The + 1 holds because
  // "mine" is not a default name.
  EXPECT_EQ(c.preview.images.size(), default_preview_config().images.size() + 1);  // completed
  EXPECT_FALSE(c.git.last_commit);
  EXPECT_EQ(c.git.tool, "tig");
  EXPECT_TRUE(c.archive.disk_images);
  EXPECT_EQ(c.gui.theme, "dos");
  EXPECT_EQ(c.gui.font_size, 13.5f);

  expect_refused({
      {"[preview]\ntools = \"local\"\n", "`preview.tools` must be a table", 2},
      {"[preview]\nimages = 1979-05-27\n", "`preview.images` must be a table", 2},
      {"git = \"on\"\n", "`git` must be a table", 1},
      {"[archive]\ndisk_images = 1\n", "`archive.disk_images` must be `true` or `false`", 2},
      {"[gui]\ntheme = 5\n", "`gui.theme` must be text", 2},
  });

  // A wrong entry of a text table goes; its neighbours stay.
  c = parse_config_text("[preview.tools]\npdf = 1\nlatex = \"off\"\n");
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(shown(c.problems[0]), (ShownProblem{"`preview.tools.pdf` must be text", 2}));
  // The entry left out is absent, not empty, and latex is kept although it comes after the wrong
  // one.
  EXPECT_EQ(c.preview.tools, (std::map<std::string, std::string>{{"latex", "off"}}));
}

TEST(SectionReaders, ChessEngines) {
  Config c = read_clean(
      "[chess.engines.b]\nThreads = 4\nHash = 256\nUCI_LimitStrength = true\n"
      "[chess.engines.a]\n[chess.engines.stockfish]\n[chess.engines.Stockfish]\n");
  // An engine table with nothing in it still makes an entry, and stockfish and Stockfish are two
  // engines, as names differ by case.
  ASSERT_EQ(c.chess.engines.size(), 4u);
  // Names sort by byte, and capitals come before small letters there, so "Stockfish" precedes "a".
  EXPECT_EQ(c.chess.engines.begin()->first, "Stockfish");
  const auto& b = c.chess.engines.at("b");
  std::vector<std::string> names;
  for (const auto& [name, value] : b) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Hash", "Threads", "UCI_LimitStrength"}));
  // Options keep the kind they were written in, integer or boolean, and are not turned into text.
  EXPECT_EQ(b.at("Threads"), EngineOptionValue::of_integer(4));
  EXPECT_EQ(b.at("UCI_LimitStrength"), EngineOptionValue::of_bool(true));

  // The number refused for Hash is one that engine_nodes accepts above: an engine option holds a
  // smaller range than a u64 field.
  expect_refused({
      {"[chess]\nengines = \"x\"\n", "`chess.engines` must be a table", 2},
      {"[chess.engines]\nsf = 4\n", "`chess.engines.sf` must be a table", 2},
      {"[chess.engines.sf]\nHash = 18446744073709551615\n", "`chess.engines.sf.Hash`: u64 value was too large", 2},
      {"chess = 5\n", "`chess` must be a table", 1},
  });
}

TEST(SectionReaders, UserMenu) {
  // `when` may be a plain word or a table with that word as its one key and an empty value; both
  // forms give the same enum value.
  Config c = read_clean(
      "[[user_menu]]\nkey = \"g\"\nlabel = \"Log\"\ncommand = \"git log\"\nwhen = \"git\"\n"
      "[[user_menu]]\nkey = \"f\"\nlabel = \"File\"\ncommand = \"file %f\"\nwait = true\nwhen = { file = {} }\n");
  ASSERT_TRUE(c.user_menu.has_value());
  ASSERT_EQ(c.user_menu->size(), 2u);
  EXPECT_EQ((*c.user_menu)[0].when, UserCommandWhen::git);
  EXPECT_EQ((*c.user_menu)[1].when, UserCommandWhen::file);
  EXPECT_TRUE((*c.user_menu)[1].wait);

  // An entry may also be a plain list, read by position: key, label, command, wait, when. The last
  // two may be left off and become false and none.
  c = read_clean("user_menu = [[\"k\", \"Label\", \"cmd\"]]\n");
  ASSERT_EQ(c.user_menu->size(), 1u);
  EXPECT_EQ((*c.user_menu)[0], (UserCommand{"k", "Label", "cmd", false, std::nullopt}));

  const std::string entry = "[[user_menu]]\nkey = \"k\"\nlabel = \"L\"\ncommand = \"c\"\n";
  // Words for `when` are matched by case, so "File" is refused. In the table form there must be
  // exactly one key, and its value must be empty. A list entry of two items lacks its command and
  // is refused for its length, whereas a table entry names the missing field.
  expect_refused({
      {entry + "when = \"File\"\n", "`user_menu.when` must be one of `file` or `git`", 5},
      {entry + "when = 1\n", "`user_menu.when`: wanted string or table", 5},
      {entry + "when = {}\n", "`user_menu.when`: wanted exactly 1 element, found 0 elements", 5},
      {entry + "when = { git = [1] }\n", "`user_menu.when`: expected empty array", 5},
      {entry + "wait = \"yes\"\n", "`user_menu.wait` must be `true` or `false`", 5},
      {"[[user_menu]]\nkey = \"k\"\nlabel = \"L\"\n", "`user_menu`: missing field `command`", 1},
      {"user_menu = [[\"a\", \"b\"]]\n",
       "`user_menu`: invalid length 2, expected struct UserCommand with 5 elements", 1},
      {"user_menu = [1]\n", "`user_menu` must be a table", 1},
      {"user_menu = 1\n", "`user_menu` must be a list, in [ ]", 1},
  });

  // A wrong `when` leaves the entry without it.
  c = parse_config_text(entry + "when = \"always\"\n");
  // The entry itself stays in the menu: a wrong `when` costs it the condition, not its place.
  ASSERT_EQ(c.user_menu->size(), 1u);
  EXPECT_FALSE((*c.user_menu)[0].when.has_value());
}

TEST(SectionReaders, KeysAndTopLevel) {
  Config c = read_clean(
      "editor = \"\"\nright_click = \"Menu\"\nglyphs = \"ASCII\"\n"
      "[keys]\nview = [\"F3\", \"F3\"]\ncopy = [\"F5\"]\n");
  // An empty editor in the file is read as a text that is there and empty, which is not the same
  // as no editor key.
  EXPECT_EQ(c.editor, std::optional<std::string>(""));
  // "Menu" is read without a problem, yet with its capital it does not turn the menu on.
  EXPECT_FALSE(c.right_click_opens_menu());
  // Keys given twice for an action are kept twice; reading doesn't tidy the list.
  EXPECT_EQ(c.keys.at(Action::View), (std::vector<std::string>{"F3", "F3"}));

  expect_refused({
      {"keys = \"x\"\n", "`keys` must be a table", 1},
      {"[keys]\nquit = \"F10\"\n", "`keys.quit` must be a list, in [ ]", 2},
      {"[keys]\nquit = [10]\n", "`keys.quit` must be text", 2},
      {"themes = 1\n", "`themes` must be a table", 1},
      {"glyph_set = 1\n", "`glyph_set` must be a table", 1},
      {"editor = false\n", "`editor` must be text", 1},
      {"[themes.mine]\nlook = \"crt\"\npanel = 1\n", "`themes.mine.panel` must be a table", 3},
      {"[glyph_set]\nbranch = 1\n", "`glyph_set.branch` must be text", 2},
  });

  // The keys of a table sort before reading: the first of two wrong keys
  // in byte order is the one reported first.
  auto read = visit_config_map(toml::Document::parse("theme = 1\narchive = 1\n").document->root());
  // This reader gives back a single problem and no configuration, unlike parse_config_text, which
  // keeps what it could read beside its list of problems.
  ASSERT_FALSE(read.ok());
  // "archive" sorts before "theme", so it is reported although it stands second in the text.
  EXPECT_EQ(read.problem().key_path, std::vector<std::string>{"archive"});
  // This is the problem's own wording. The same kind of mistake reads "must be a table" once it is
  // rendered for the user.
  EXPECT_EQ(read.problem().text(), "invalid type: integer, expected struct ArchiveConfig");
}

}  // namespace
}  // namespace quendral
