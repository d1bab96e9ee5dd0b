/*
 * Checks the exact text that dump_config writes: the order of keys and tables, the blank lines
 * between them, and how values are quoted and noted. Each test builds a Config, dumps it and looks
 * either for whole lines, through helpers built on lines_of, or for a stretch of several lines
 * with find. Layout is part of what is compared, so a change that leaves the TOML meaning alone
 * can still fail here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/action.h"
#include "core/config/dump_config.h"

namespace quendral {
namespace {

// Blank lines are kept as empty strings, which the tests use to find the end of a table. The
// newline that ends the text adds no extra line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Catches both [table] and [[array]] headers. Items of a multi-line list start with spaces and
// their closing line with ']', so neither is taken for a header.
std::vector<std::string> headers_of(const std::string& text) {
  std::vector<std::string> headers;
  for (const auto& line : lines_of(text))
    if (!line.empty() && line[0] == '[') headers.push_back(line);
  return headers;
}

// The whole line must match, but the table it stands in is not looked at: "folder_sizes = []" can
// only be told from the top-level "folder_sizes = true" by its value.
bool has_line(const std::string& text, const std::string& line) {
  for (const auto& l : lines_of(text))
    if (l == line) return true;
  return false;
}

// Index of the first line equal to `line`, or -1.
int line_index(const std::string& text, const std::string& line) {
  auto lines = lines_of(text);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return static_cast<int>(i);
  return -1;
}

TEST(DumpConfig, DefaultStartsWithTheTopLevelKeysInOrder) {
  const std::string text = dump_config(default_config());
  const std::vector<std::string> expected{
      "theme = \"nc\"",          "glyphs = \"nerd\"",      "language = \"auto\"",  "show_hidden = true",
      "folder_sizes = true",     "bom_viewer = true",      "provenance_viewer = true",
      "confirm_delete = true",   "right_click = \"mark\"", "hints = true",         "check_updates = true",
  };
  auto lines = lines_of(text);
  // Two lines beyond the 11 expected keys are read by index below, so at least 13 must exist.
  ASSERT_GE(lines.size(), expected.size() + 2);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);

  // Optional keys stay out of the default dump: the top-level plain keys end
  // at the first table, and neither optional table is there.
  EXPECT_EQ(lines[expected.size()], "");
  EXPECT_EQ(lines[expected.size() + 1], "[keys]");
  EXPECT_EQ(line_index(text, "[glyph_set]"), -1);
  EXPECT_EQ(line_index(text, "[[user_menu]]"), -1);
}

TEST(DumpConfig, TablesComeInTheirFixedOrder) {
  const std::string text = dump_config(default_config());
  std::vector<std::string> order;
  // rfind with position 0 tests for a prefix. Theme tables and [keys] are left out because they
  // have checks of their own.
  for (const auto& h : headers_of(text))
    if (h.rfind("[themes", 0) != 0 && h != "[keys]") order.push_back(h);
  const std::vector<std::string> expected{"[search]", "[preview]", "[preview.tools]", "[preview.images]", "[gui]",
                                          "[git]",    "[archive]", "[chess]",         "[chess.engines]"};
  EXPECT_EQ(order, expected);
  EXPECT_LT(line_index(text, "[keys]"), line_index(text, "[search]"));
}

TEST(DumpConfig, SectionValuesAndNotation) {
  const std::string text = dump_config(default_config());
  for (const char* line : {
           "max_results = 10000", "text_max_size = 20971520", "ask_context = 8192", "meaning_url = \"\"",
           "cloud = \"local-only\"", "name_roots = []", "timeout = 120", "font_size = 13.0",
           "line_height = 1.9", "last_commit = true", "tool = \"\"", "disk_images = false", "engine_nodes = 1000000",
           "review_depth = 14", "book = \"\"",
           "font = \"Inter, 'Segoe UI Variable', 'Segoe UI', system-ui, -apple-system, 'Noto Sans', sans-serif\""})
    EXPECT_TRUE(has_line(text, line)) << line;

  // A list of two or more: one element a line, four spaces, trailing comma.
  const std::string exclude = "name_exclude = [\n    \"/proc\",\n    \"/dev\",\n    \"/tmp/.X11-unix\",\n]\n";
  // Searched in the whole text because the list spans several lines. The match includes the
  // closing bracket, so the list ends after these three items.
  EXPECT_NE(text.find(exclude), std::string::npos);
}

TEST(DumpConfig, KeysListEveryActionInActionOrder) {
  const std::string text = dump_config(default_config());
  // One key on one line, two keys one per line, none as an empty list.
  EXPECT_NE(text.find("[keys]\nopen = [\"Enter\"]\nup = [\"Up\"]\ndown = [\"Down\"]\nparent = [\n    \"Ctrl+PageUp\",\n"
                      "    \"Backspace\",\n]\npage_up = [\n"),
            std::string::npos);
  // This is the action of that name under [keys], which has no key by default, not the top-level
  // setting.
  EXPECT_TRUE(has_line(text, "folder_sizes = []"));
  EXPECT_TRUE(has_line(text, "settings = ["));
  // The comma belongs to the key's name and stays inside the quotes.
  EXPECT_TRUE(has_line(text, "    \"Ctrl+,\","));

  // Every action once, in id order, between [keys] and the next table.
  auto lines = lines_of(text);
  std::vector<std::string> names;
  // The blank line after the table ends the loop, so nothing from the next table is read.
  for (int i = line_index(text, "[keys]") + 1; i < static_cast<int>(lines.size()) && !lines[i].empty(); ++i) {
    const auto& l = lines[i];
    // Takes the name from the first line of an entry: "parent = [" gives "parent". Its items,
    // which start with a space, and the closing bracket are passed over.
    if (l[0] != ' ' && l[0] != ']') names.push_back(l.substr(0, l.find(" = ")));
  }
  std::vector<std::string> expected;
  for (Action a : all_actions()) expected.emplace_back(action_name(a));
  EXPECT_EQ(names, expected);
  // A fixed count as well, since an action missing from all_actions() could be missing from both
  // lists above.
  EXPECT_EQ(names.size(), 105u);
}

TEST(DumpConfig, UserKeysAndTheDefaultsTheyTakeAway) {
  // Starts from a bare Config, so the two keys set here are the user's own and complete_config has
  // the rest to fill in.
  Config c;
  c.keys[Action::View] = {"F5"};
  // An empty list is a choice too: quit must stay without a key instead of getting its default
  // back.
  c.keys[Action::Quit] = {};
  c.search.name_roots = {"/home"};
  // Has to run after the user's keys are set: F5 is then already taken by view, and copy is left
  // without it.
  complete_config(c);
  const std::string text = dump_config(c);
  EXPECT_TRUE(has_line(text, "view = [\"F5\"]"));
  EXPECT_TRUE(has_line(text, "copy = []"));  // its F5 went to view
  EXPECT_TRUE(has_line(text, "quit = []"));
  EXPECT_TRUE(has_line(text, "name_roots = [\"/home\"]"));
}

TEST(DumpConfig, FloatsUseTheShortestFormThatReadsBack) {
  struct Case {
    float value;
    const char* text;
  };
  // 1.4f is really about 1.39999998, but "1.4" reads back as the same float. Whole numbers get
  // ".0" so that TOML sees a float; in 1e+20 the exponent already does that.
  const Case cases[] = {{13.0f, "13.0"}, {14.0f, "14.0"}, {1.4f, "1.4"}, {0.1f, "0.1"}, {0.0f, "0.0"},
                        {1.9f, "1.9"},   {-2.5f, "-2.5"}, {1e20f, "1e+20"}};
  for (const auto& k : cases) {
    Config c = default_config();
    c.gui.font_size = k.value;
    EXPECT_TRUE(has_line(dump_config(c), std::string("font_size = ") + k.text)) << k.text;
  }
}

TEST(DumpConfig, TextsAndKeysAreQuotedForToml) {
  Config c = default_config();
  c.editor = "";
  c.viewer = "less \"-R\" C:\\x\ttab\nnew\x01";
  c.preview.tools["my tool"] = "off";
  const std::string text = dump_config(c);
  EXPECT_TRUE(has_line(text, "editor = \"\""));
  EXPECT_TRUE(has_line(text, "viewer = \"less \\\"-R\\\" C:\\\\x\\ttab\\nnew\\u0001\""));
  EXPECT_TRUE(has_line(text, "\"my tool\" = \"off\""));
  // editor and viewer sit between folder_sizes and bom_viewer.
  EXPECT_EQ(line_index(text, "editor = \"\""), line_index(text, "folder_sizes = true") + 1);
  // editor and viewer take one line each, so bom_viewer comes two lines after editor.
  EXPECT_EQ(line_index(text, "bom_viewer = true"), line_index(text, "editor = \"\"") + 2);
}

TEST(DumpConfig, GlyphSetFollowsThePlainKeysUnderItsOwnHeader) {
  Config c = default_config();
  Glyphs own = ascii_glyphs();
  own.branch = "br\"";
  c.glyph_set = own;
  const std::string text = dump_config(c);
  int header = line_index(text, "[glyph_set]");
  // Rules out -1 for a missing header before the position is used in the comparisons below.
  ASSERT_GT(header, 0);
  EXPECT_LT(line_index(text, "check_updates = true"), header);
  EXPECT_LT(header, line_index(text, "[keys]"));
  EXPECT_EQ(line_index(text, "language = \"auto\""), 2);  // not split off by the table
  const std::string body =
      "[glyph_set]\nbranch = \"br\\\"\"\nahead = \"^\"\nbehind = \"v\"\nstaged = \"+\"\nmodified = \"~\"\n"
      "untracked = \"?\"\ndeleted = \"-\"\nrenamed = \">\"\nconflict = \"!\"\nignored = \".\"\nstash = \"$\"\n"
      "clean = \"=\"\nfolder = \"/\"\nfile = \" \"\nsymlink = \"@\"\ncloud = \"*\"\n\n[keys]";
  // The text looked for runs on to [keys], so nothing may follow the last glyph. On failure only
  // the start of the dump is printed.
  EXPECT_NE(text.find(body), std::string::npos) << text.substr(0, 600);
}

TEST(DumpConfig, UserMenuEntries) {
  Config c = default_config();
  c.user_menu = std::vector<UserCommand>{{"g", "Git log", "git log %f", true, UserCommandWhen::git},
                                         {"l", "List", "ls -l %s", false, std::nullopt}};
  const std::string text = dump_config(c);
  // The match runs on into [search], which fixes the place of the menu entries: directly before
  // that table.
  EXPECT_NE(text.find("[[user_menu]]\nkey = \"g\"\nlabel = \"Git log\"\ncommand = \"git log %f\"\nwait = true\n"
                      "when = \"git\"\n\n[[user_menu]]\nkey = \"l\"\nlabel = \"List\"\ncommand = \"ls -l %s\"\n"
                      "wait = false\n\n[search]\n"),
            std::string::npos);

  // A menu that is set but empty is written as a plain key, while an unset one writes nothing. It
  // has to come before the first table, because in TOML a key after [keys] would belong to that
  // table.
  c.user_menu = std::vector<UserCommand>{};
  const std::string empty = dump_config(c);
  EXPECT_TRUE(has_line(empty, "user_menu = []"));
  EXPECT_LT(line_index(empty, "user_menu = []"), line_index(empty, "[keys]"));
}

TEST(DumpConfig, ThemeTablesLeaveOutEmptyStyleKeys) {
  Config c = default_config();
  // The built-in themes go, so that the dump holds only the two added here. They are added as zz,
  // then aa, and must come out in name order.
  c.themes.clear();
  Theme zz;
  zz.look = "win95";
  zz.crt = true;
  zz.search_hit = Style{};
  zz.accent = Style{"", "#000080", false};
  c.themes["zz"] = zz;
  c.themes["aa"] = Theme{};
  const std::string text = dump_config(c);
  EXPECT_NE(text.find("[themes.aa]\nlook = \"dos\"\n\n[themes.aa.panel]\nfg = \"#55ffff\"\nbg = \"#0000aa\"\n\n"
                      "[themes.aa.border]\n"),
            std::string::npos);
  EXPECT_NE(text.find("[themes.aa.header]\nfg = \"#ffff55\"\nbg = \"#0000aa\"\nbold = true\n"), std::string::npos);
  EXPECT_NE(text.find("[themes.zz]\nlook = \"win95\"\ncrt = true\n\n[themes.zz.panel]"), std::string::npos);
  // An empty style still writes its header, with a blank line straight after it; accent writes
  // only the bg it has.
  EXPECT_NE(text.find("[themes.zz.search_hit]\n\n[themes.zz.accent]\nbg = \"#000080\"\n\n[themes.zz.sidebar]"),
            std::string::npos);
  EXPECT_LT(line_index(text, "[themes.aa]"), line_index(text, "[themes.zz]"));
  // The tables below it already imply themes in TOML, so no header is written for it alone.
  EXPECT_FALSE(has_line(text, "[themes]"));
}

TEST(DumpConfig, DefaultHoldsEveryBuiltInThemeInNameOrderWithAllRoles) {
  const std::string text = dump_config(default_config());
  std::vector<std::string> names;
  std::map<std::string, int> roles;
  for (const auto& h : headers_of(text)) {
    if (h.rfind("[themes.", 0) != 0) continue;
    // Drops the 8 characters of "[themes." and the closing bracket: "[themes.nc.panel]" has 17
    // characters and leaves the 8 of "nc.panel". Without a dot it is the theme's own table,
    // otherwise the part before the dot is the theme whose role is counted.
    std::string path = h.substr(8, h.size() - 9);
    auto dot = path.find('.');
    if (dot == std::string::npos)
      names.push_back(path);
    else
      ++roles[path.substr(0, dot)];
  }
  std::vector<std::string> expected;
  for (auto name : theme_preset_names()) expected.emplace_back(name);
  // The presets come in an order of their own, while the dump is expected in name order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // A theme without any role table reads as 0 here, since operator[] adds the missing entry.
  for (const auto& name : expected) EXPECT_EQ(roles[name], 31) << name;
}

TEST(DumpConfig, EngineOptionsKeepTheirKinds) {
  Config c = default_config();
  auto& opts = c.chess.engines["Stockfish"];
  opts["Threads"] = EngineOptionValue::of_integer(4);
  opts["Hash"] = EngineOptionValue::of_integer(256);
  // A whole float must be written as 2.0 to keep its kind; 2 would read back as an integer.
  opts["Skill Level"] = EngineOptionValue::of_float(2.0);
  opts["Ponder"] = EngineOptionValue::of_bool(false);
  opts["SyzygyPath"] = EngineOptionValue::of_text("/tb");
  // operator[] creates the engine with no options, which must still give a header of its own.
  c.chess.engines["Other engine"];  // an engine without options
  const std::string text = dump_config(c);
  // Engines and options come out by name, not in the order they were set: Threads was set first
  // and is written last.
  EXPECT_NE(text.find("[chess.engines.\"Other engine\"]\n\n[chess.engines.Stockfish]\nHash = 256\n"
                      "Ponder = false\n\"Skill Level\" = 2.0\nSyzygyPath = \"/tb\"\nThreads = 4\n"),
            std::string::npos)
      << text;
  // With engines present their own headers are enough. The bare header is written when there are
  // none, as the default dump shows.
  EXPECT_FALSE(has_line(text, "[chess.engines]"));
}

}  // namespace
}  // namespace quendral
