/*
 * Checks the move of old configuration key names to new ones, first on text alone and then on
 * files. The text step returns the new text with a list of changes and touches nothing but the
 * moved keys, so comments, spacing and line endings survive. The file step applies it to the
 * config file and records the changes in a state file, but makes no record if the config could not
 * be written. Its report keeps parse, write and state errors apart, so a caller can tell how far
 * the migration got.
 */
#include "core/config/key_migration.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "core/platform/state_file.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::read_file;
using testing::write_file;

// Builds the line a change is reported with, such as "[keys] mkdir", an arrow and "new_folder".
// The tests compare whole lines, so the wording and spacing here must match the migration's
// exactly.
std::string arrow(std::string_view table, std::string_view from, std::string_view to) {
  return "[" + std::string(table) + "] " + std::string(from) + " \u2192 " + std::string(to);
}

TEST(KeyMigration, EachOldNameTakesItsNewNameInPlace) {
  // Without the count, an empty list of moves would let the loop pass with nothing checked.
  ASSERT_EQ(config_key_moves().size(), 7u);
  for (const ConfigKeyMove& move : config_key_moves()) {
    std::string table(move.table), from(move.old_key), to(move.new_key);
    // The indent, the spaces before the trailing comment and the neighbouring key are there to
    // show that only the name is replaced.
    std::string before = "# top\n[" + table + "]\n# about it\n  " + from + " = [\"x\"]   # mine\nother = 1\n";
    std::string after = "# top\n[" + table + "]\n# about it\n  " + to + " = [\"x\"]   # mine\nother = 1\n";
    Result<ConfigTextMigration> m = migrate_config_text(before);
    ASSERT_TRUE(m.ok()) << from;
    EXPECT_EQ(m->text, after) << from;
    EXPECT_EQ(m->changes, std::vector<std::string>{arrow(table, from, to)});
  }
}

TEST(KeyMigration, ChangesFollowTheFileAndKeepBothNamesWhenBothAreGiven) {
  // mkdir stays because new_folder already stands in the same table: renaming it would define one
  // key twice, which TOML forbids. It is not listed as a change either. The quoted "select_group"
  // is recognised as the old name and comes out as a bare key.
  std::string before =
      "[keys]\n"
      "mkdir = [\"F7\"]\n"
      "new_folder = [\"Ctrl+N\"]\n"
      "\"select_group\" = [\"+\"]\n"
      "copy = [\"F5\"]\n"
      "\n"
      "[search]\n"
      "exclude = [\"tmp\"]\n"
      "roots = [\"~\"]\n";
  Result<ConfigTextMigration> m = migrate_config_text(before);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->text,
            "[keys]\n"
            "mkdir = [\"F7\"]\n"
            "new_folder = [\"Ctrl+N\"]\n"
            "mark_group = [\"+\"]\n"
            "copy = [\"F5\"]\n"
            "\n"
            "[search]\n"
            "name_exclude = [\"tmp\"]\n"
            "name_roots = [\"~\"]\n");
  EXPECT_EQ(m->changes, (std::vector<std::string>{arrow("keys", "select_group", "mark_group"),
                                                 arrow("search", "exclude", "name_exclude"),
                                                 arrow("search", "roots", "name_roots")}));
}

TEST(KeyMigration, InlineAndDottedTablesToo) {
  // Three renames: two inside the inline table and one in the dotted key, where only the last part
  // changes.
  Result<ConfigTextMigration> m =
      migrate_config_text("keys = { mkdir = [\"F7\"], dir_sizes = [] }\nsearch.roots = [\"~\"]\n");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->text, "keys = { new_folder = [\"F7\"], folder_sizes = [] }\nsearch.name_roots = [\"~\"]\n");
  EXPECT_EQ(m->changes.size(), 3u);
}

TEST(KeyMigration, PreferToolBecomesPreviewTools) {
  // Maps a tool's name or alias to the name used under tools. nullopt means the name is unknown,
  // and its entry is then dropped.
  ToolNameLookup tools = [](std::string_view name) -> std::optional<std::string> {
    if (name == "tika" || name == "apache-tika") return std::string("tika");
    if (name == "ocr") return std::string("tesseract");
    if (name == "pdftoppm") return std::string("pdftoppm");
    return std::nullopt;
  };
  struct Case {
    std::string before;
    std::string after;
  };
  // In the first case apache-tika and ocr take the names the lookup gives, nope is dropped as
  // unknown, and pdftoppm is dropped although known, because "fast" is not carried over. The new
  // [preview.tools] header comes after "max = 1": placed before it, the header would pull max into
  // its own table. An inline preview table keeps its inline form, and a prefer_tool that is no
  // table is just removed.
  const Case cases[] = {
      {"[preview]\nprefer_tool = { apache-tika = \"container\", ocr = \"off\", nope = \"local\", pdftoppm = \"fast\" }\n"
       "max = 1\n",
       "[preview]\nmax = 1\n[preview.tools]\ntika = \"container\"\ntesseract = \"off\"\n"},
      // An entry `tools` already has stays as it is.
      {"[preview]\nprefer_tool = { tika = \"off\", ocr = \"local\" }\n[preview.tools]\ntika = \"local\"\n",
       "[preview]\n[preview.tools]\ntika = \"local\"\ntesseract = \"local\"\n"},
      {"[preview.prefer_tool]\ntika = \"local\"\n\n[git]\na = 1\n", "\n[git]\na = 1\n[preview.tools]\ntika = \"local\"\n"},
      {"preview = { prefer_tool = { ocr = \"off\" } }\n", "preview = { tools = { tesseract = \"off\" } }\n"},
      {"[preview]\nprefer_tool = \"local\"\n", "[preview]\n"},
  };
  for (const Case& c : cases) {
    Result<ConfigTextMigration> m = migrate_config_text(c.before, tools);
    ASSERT_TRUE(m.ok()) << c.before;
    EXPECT_EQ(m->text, c.after) << c.before;
    // The move counts as one change however many entries it carries or drops, even when nothing is
    // left to carry.
    EXPECT_EQ(m->changes, std::vector<std::string>{"[preview] prefer_tool \u2192 tools"});
  }
}

TEST(KeyMigration, NothingToDoChangesNothing) {
  // The last text has old names outside their tables, mkdir at the top level and roots under
  // [git]. A move applies only within its own table, so both stay.
  for (const char* text : {"", "# only a comment\n", "[keys]\nnew_folder = []\n[preview.tools]\ntika = \"off\"\n",
                           "mkdir = 1\n[git]\nroots = 2\n"}) {
    Result<ConfigTextMigration> m = migrate_config_text(text);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->text, text);
    EXPECT_TRUE(m->changes.empty());
  }
}

TEST(KeyMigrationFile, WritesTheFileAndRecordsTheChangesOnce) {
  ScratchDir dir;
  fs::path config = dir / "config.toml";
  // The test does not create the data folder itself, so the record can be read back only if saving
  // it makes the folder.
  fs::path state = dir / "data/state.json";
  // CRLF line endings show that the rewrite does not turn them into plain LF.
  const std::string before = "# keys\r\n[keys]\r\nmkdir = [\"F7\"]  # new folder\r\n";
  write_file(config, before);

  KeyMigrationReport first = migrate_config_keys_at(config, state);
  EXPECT_FALSE(first.parse_error || first.write_error || first.state_error);
  EXPECT_EQ(first.changes, std::vector<std::string>{arrow("keys", "mkdir", "new_folder")});
  EXPECT_EQ(read_file(config), "# keys\r\n[keys]\r\nnew_folder = [\"F7\"]  # new folder\r\n");
  EXPECT_EQ(load_app_state(state).migrated, first.changes);

  // The second run finds no old name. It must neither empty the recorded list nor add the same
  // change again.
  KeyMigrationReport second = migrate_config_keys_at(config, state);
  EXPECT_TRUE(second.changes.empty());
  EXPECT_EQ(read_file(config), "# keys\r\n[keys]\r\nnew_folder = [\"F7\"]  # new folder\r\n");
  EXPECT_EQ(load_app_state(state).migrated, first.changes);
}

TEST(KeyMigrationFile, ABrokenFileIsLeftAloneAndReported) {
  ScratchDir dir;
  fs::path config = dir / "config.toml";
  fs::path state = dir / "state.json";
  // The array is never closed, so the text is not valid TOML. Nothing may be renamed on a guess:
  // the file keeps its exact content and no state file appears.
  write_file(config, "[keys]\nmkdir = [\n");
  KeyMigrationReport report = migrate_config_keys_at(config, state);
  ASSERT_TRUE(report.parse_error.has_value());
  EXPECT_EQ(report.parse_error->msg().key, "config_edit.bad_toml");
  EXPECT_TRUE(report.changes.empty());
  EXPECT_EQ(read_file(config), "[keys]\nmkdir = [\n");
  EXPECT_FALSE(fs::exists(state));
}

TEST(KeyMigrationFile, WithoutADataFolderTheFileIsStillMigrated) {
  ScratchDir dir;
  fs::path config = dir / "config.toml";
  write_file(config, "[search]\nroots = []\n");
  // With no path for the state the changes cannot be recorded. That is reported, but does not hold
  // back the rewrite of the config.
  KeyMigrationReport report = migrate_config_keys_at(config, std::nullopt);
  ASSERT_TRUE(report.state_error.has_value());
  EXPECT_EQ(report.state_error->msg().key, "state.no_data_directory");
  EXPECT_EQ(read_file(config), "[search]\nname_roots = []\n");
}

TEST(KeyMigrationFile, AReadOnlyFileIsLeftAsItWas) {
  ScratchDir dir;
  fs::path config = dir / "config.toml";
  write_file(config, "[keys]\nmkdir = []\n");
  fs::permissions(config, fs::perms::owner_read);
  KeyMigrationReport report = migrate_config_keys_at(config, dir / "state.json");
  ASSERT_TRUE(report.write_error.has_value());
  EXPECT_EQ(report.write_error->os_code(), EACCES);
  // The changes are listed although none reached the disk. A caller has to look at write_error
  // before it reports them as done.
  EXPECT_EQ(report.changes, std::vector<std::string>{arrow("keys", "mkdir", "new_folder")});
  EXPECT_EQ(read_file(config), "[keys]\nmkdir = []\n");
  EXPECT_FALSE(fs::exists(dir / "state.json"));
}

TEST(KeyMigrationFile, AMissingFileIsNoChange) {
  ScratchDir dir;
  // A user without a config file is an ordinary case, not an error, and the migration must not
  // leave an empty config or state file behind.
  KeyMigrationReport report = migrate_config_keys_at(dir / "config.toml", dir / "state.json");
  EXPECT_TRUE(report.changes.empty());
  EXPECT_FALSE(report.parse_error || report.write_error || report.state_error);
  EXPECT_FALSE(fs::exists(dir / "config.toml"));
  EXPECT_FALSE(fs::exists(dir / "state.json"));
}

}  // namespace
}  // namespace quendral
