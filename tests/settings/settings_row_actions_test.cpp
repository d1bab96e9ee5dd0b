// Enter and Space on the rows of the Settings screen that are not settings
// themselves, as the user presses them: the keys row opens config.toml at
// its [keys] table, a preview-tool row steps its choice, a summary goes to
// its area; and the rows whose work this build does not carry say so.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/shell_request.h"
#include "app/settings/row_actions.h"
#include "core/config/config_loader.h"
#include "core/i18n/render.h"
#include "core/tools/image_reference.h"
#include "core/tools/tool_kinds.h"
#include "core/text/quoting.h"
#include "core/tools/preview_tools.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/settings/settings_support.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::SettingsFixture;
using testing::write_file;

// The block the keys row appends, byte for byte.
const std::string kKeysBlock =
    "# Keys of your own: an action and its keys, in place of its default ones; [] unbinds it.\n"
    "# Every action with its keys: quendral --dump-config. Both apps read them when they start.\n"
    "[keys]\n"
    "# copy = [\"F5\", \"Ctrl+K\"]\n";

// An editor that opens files at "+line" (it is named vi), standing in for
// the user's: the command the screen hands the terminal names it.
fs::path stand_in_editor(const fs::path& dir) {
  const fs::path editor = dir / "bin" / "vi";
  fs::create_directories(editor.parent_path());
  // The script finds its own folder through $0 and appends its arguments to a file named args
  // beside itself, so anything it writes stays inside the directory the caller passed.
  write_file(editor, "#!/bin/sh\necho \"$@\" >>\"$(dirname \"$0\")/args\"\n");
  ::chmod(editor.c_str(), 0755);
  return editor;
}

// Each case starts from one state of config.toml, presses Enter on the keys row, then compares
// both the whole file and the command handed to the terminal. A header that is already there, even
// one commented out, counts as the table: the file must then stay byte for byte the same and the
// editor opens at that header.
TEST(SettingsKeysTable, EnterAppendsTheBlockOnlyWhenThereIsNoneAndOpensTheEditorAtTheTable) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // none: no config.toml
    std::string after;
    // Line of the [keys] header, counted from 1. The header is the third line of the block, so a
    // new or empty file gives 3; after "a = 1" and the blank separating line it gives 2 + 3 = 5.
    int line;
  } cases[] = {
      {"missing", std::nullopt, kKeysBlock, 3},
      {"empty", "", kKeysBlock, 3},
      {"no final line break", "a = 1", "a = 1\n\n" + kKeysBlock, 5},
      {"final line break", "a = 1\n", "a = 1\n\n" + kKeysBlock, 5},
      {"commented table", "a = 1\n  # [keys]\n# copy = []\n", "a = 1\n  # [keys]\n# copy = []\n", 2},
      {"written table", "[keys]\ncopy = [\"F5\"]\n", "[keys]\ncopy = [\"F5\"]\n", 1},
  };
  for (const Case& c : cases) {
    // A fixture per case, so neither config.toml nor a terminal request of the previous case can
    // satisfy the checks of this one.
    SettingsFixture f;
    const fs::path editor = stand_in_editor(f.dir.path());
    // With VISUAL unset, EDITOR is the only one of the two variables that can name the editor
    // expected in the command below.
    f.env.set("EDITOR", editor.string()).unset("VISUAL");
    const fs::path config = f.dir / "config" / "quendral" / "config.toml";
    // In the "missing" case not even the folder is made here, so the key press has to create both
    // the folder and the file.
    if (c.before) {
      fs::create_directories(config.parent_path());
      write_file(config, *c.before);
    }
    open_settings_screen(f.app, "keys");
    ASSERT_EQ(f.cursor_key(), "keys") << c.what;
    f.press("Enter");
    EXPECT_EQ(read_file(config), c.after) << c.what;
    // The length pins the block apart from the constant that the comparison above uses: its four
    // lines take 89 + 91 + 7 + 26 = 213 bytes, line breaks included.
    if (c.before && c.before->empty()) {
      EXPECT_EQ(read_file(config).size(), 213u);
    }
    // The request is a variant, and get_if gives null when it holds something other than a shell
    // request; the assertion has to come before run is dereferenced.
    const ShellRequest* run = std::get_if<ShellRequest>(&f.app.input().terminal_request);
    ASSERT_TRUE(run) << c.what;
    EXPECT_EQ(run->command,
              editor.string() + " +" + std::to_string(c.line) + " " + shell_quote(config.string()))
        << c.what;
    ASSERT_TRUE(f.screen()) << "the screen stays open behind the editor";
    EXPECT_FALSE(f.screen()->message_is_error) << c.what;
  }
}

// With neither variable set, nothing goes to the terminal. The built-in editor becomes the modal
// instead, which is why f.screen() is null while a modal is still there, and Esc has to bring back
// the Settings screen on the area it was left at.
TEST(SettingsKeysTable, WithoutAnEditorNamedTheBuiltInOneOpensAndReturnsToTheScreen) {
  SettingsFixture f;
  f.env.unset("EDITOR").unset("VISUAL");
  open_settings_screen(f.app, "keys");
  f.press("Enter");
  EXPECT_FALSE(has_terminal_request(f.app.input().terminal_request));
  ASSERT_TRUE(f.app.screens().modal);
  EXPECT_FALSE(f.screen()) << "the editor stands in front";
  f.press("Esc");
  ASSERT_TRUE(f.screen()) << "closing it shows the Settings screen again";
  EXPECT_EQ(f.screen()->area, SettingsArea::Keys);
}

TEST(SettingsKeysTable, AFileThatCannotTakeTheTableIsLeftAsItWas) {
  SettingsFixture f;
  f.env.set("EDITOR", stand_in_editor(f.dir.path()).string()).unset("VISUAL");
  const fs::path config = f.dir / "config" / "quendral" / "config.toml";
  fs::create_directories(config.parent_path());
  // A table written inline: a [keys] header after it would define it twice.
  const std::string before = "keys = { copy = [\"F5\"] }\n";
  write_file(config, before);
  open_settings_screen(f.app, "keys");
  f.press("Enter");
  // The refusal has to stop the whole action: the file keeps its bytes, the message is marked as
  // an error, and no editor is requested either.
  EXPECT_EQ(read_file(config), before);
  EXPECT_TRUE(f.screen()->message_is_error);
  EXPECT_FALSE(has_terminal_request(f.app.input().terminal_request));
}

// The preview tools as the image job describes them, held until run.
void describe_tools(SettingsFixture& f) {
  // Opening the screen only queues the description in f.bodies. run_all carries it out, which
  // fills the tool rows and leaves the queue empty, so a test can afterwards tell whether a key
  // press queued anything new.
  open_settings_screen(f.app, "preview_tools");
  f.run_all();
}

void cursor_on(SettingsFixture& f, const std::string& key) { f.cursor_on(key); }

// Gives the configured choice for a kind, or an empty string when the map has no entry for it,
// which is how the walks below write "no choice made".
std::string tool_choice(SettingsFixture& f, const std::string& kind) {
  const auto& tools = f.app.looks().config.preview.tools;
  auto it = tools.find(kind);
  return it == tools.end() ? std::string() : it->second;
}

// Every Enter moves one step along a ring and saves at once. With an image the ring is none,
// local, container, off and back to none; without one the container step is left out, so typst
// needs three presses to come round where latex needs four.
TEST(SettingsPreviewTools, EnterStepsTheChoiceThroughTheContainerOnlyWithAnImage) {
  SettingsFixture f;
  // latex's image is named; typst has none.
  const fs::path config = f.start_with_config(
      "# my previews\n[preview]\ncontainer = \"podman\"\n\n[preview.images]\nlatex = \"docker.io/texlive/texlive:latest\"\n");
  describe_tools(f);
  struct Walk {
    const char* kind;
    std::vector<std::string> steps;
  } walks[] = {
      {"latex", {"local", "container", "off", ""}},
      {"typst", {"local", "off", ""}},
  };
  for (const Walk& walk : walks) {
    for (const std::string& step : walk.steps) {
      // The cursor is placed by key before each press, because the description run at the end of
      // the previous step replaces the tool rows.
      cursor_on(f, std::string("ptool:") + walk.kind);
      f.press("Enter");
      EXPECT_EQ(tool_choice(f, walk.kind), step) << walk.kind;
      // The file is parsed again to show that the choice was saved and not just held in memory.
      // The last step must remove the kind's entry, not store an empty value, hence a count of 0.
      EXPECT_EQ(parse_config_text(read_file(config)).preview.tools.count(walk.kind), step.empty() ? 0u : 1u);
      ASSERT_TRUE(f.screen()->message) << walk.kind;
      EXPECT_EQ(*f.screen()->message, "Saved to " + config.string());
      f.run_all();  // the tools described again
    }
  }
  // After both full rounds the file is back to its first text, so the saves also took away any
  // table they had added and kept the user's comment and blank lines.
  EXPECT_EQ(read_file(config),
            "# my previews\n[preview]\ncontainer = \"podman\"\n\n[preview.images]\nlatex = \"docker.io/texlive/texlive:latest\"\n");

  // draw.io's tool is switched by a setting of its own: Enter changes nothing.
  const std::string before = read_file(config);
  cursor_on(f, "ptool:drawio");
  f.press("Enter");
  EXPECT_EQ(read_file(config), before);
  EXPECT_FALSE(f.screen()->message);
}

// For a kind without an image, "container" is not a step of the ring, so there is no next step to
// take from it; Enter goes to "local", the first choice.
TEST(SettingsPreviewTools, AContainerChoiceOnAKindWithoutAnImageGoesToTheInstalledProgram) {
  SettingsFixture f;
  const fs::path config = f.start_with_config("[preview.tools]\ntypst = \"container\"\n\n[preview.images]\ntypst = \"\"\n");
  describe_tools(f);
  cursor_on(f, "ptool:typst");
  f.press("Enter");
  EXPECT_EQ(tool_choice(f, "typst"), "local");
}

TEST(SettingsPreviewTools, DeleteWithoutAContainerRuntimeOnlySaysSo) {
  SettingsFixture f;
  const fs::path config = f.start_with_config("[preview]\ncontainer = \"off\"\n");
  describe_tools(f);
  cursor_on(f, "ptool:latex");
  f.press("Delete");
  ASSERT_TRUE(f.screen()->message);
  EXPECT_EQ(*f.screen()->message, render(no_runtime_message()));
  EXPECT_TRUE(f.screen()->message_is_error);
  // The queue was emptied by describe_tools, so an entry here could only come from the Delete key.
  EXPECT_TRUE(f.bodies.empty()) << "nothing is described again";
}

// A kind without an image is answered at once and queues nothing. A kind with one first shows that
// it is pulling and queues a single job; the outcome replaces that message only when the job has
// run.
TEST(SettingsPreviewTools, PPullsTheKindsImagesOrSaysItNamesNone) {
  SettingsFixture f;
  const fs::path config =
      f.start_with_config("[preview]\ncontainer = \"off\"\n\n[preview.images]\nlatex = \"docker.io/texlive/texlive:latest\"\n");
  describe_tools(f);

  cursor_on(f, "ptool:typst");
  f.type("p");
  EXPECT_EQ(f.screen()->message.value_or(""),
            "Container: no image; name one under [preview.images] typst in config.toml");
  EXPECT_TRUE(f.bodies.empty());

  cursor_on(f, "ptool:latex");
  f.type("p");
  const std::string latex = f.app.looks().config.preview.images.at("latex");
  // This reference carries a tag but no digest, so it is shown whole: "Pulling
  // docker.io/texlive/texlive:latest" and the ellipsis. value_or lets an absent message fail the
  // comparison instead of reading an empty optional.
  EXPECT_EQ(f.screen()->message.value_or(""), "Pulling " + std::string(image_ref_without_digest(latex)) + "\u2026");
  ASSERT_EQ(f.bodies.size(), 1u);
  f.run_all();  // no runtime to pull with
  EXPECT_EQ(f.screen()->message.value_or(""), "Neither podman nor docker is installed");
  EXPECT_TRUE(f.screen()->message_is_error);
}

TEST(SettingsRowActions, ANewsEntryIsShownInTheViewerWhichReturnsToTheScreen) {
  SettingsFixture f;
  open_settings_screen(f.app, "overview");
  ASSERT_FALSE(f.screen()->news.empty());
  // A copy, because the viewer takes the screen's place below and the entry is still needed to
  // check the written file.
  const NewsItem entry = f.screen()->news.front();
  cursor_on(f, "news:" + entry.title);
  f.press("Enter");
  f.run_all();  // the viewer's look at the file
  ASSERT_TRUE(f.app.screens().modal);
  EXPECT_FALSE(f.screen()) << "the viewer stands in front";
  f.press("Esc");
  ASSERT_TRUE(f.screen()) << "and closing it shows the Settings screen again";
  const fs::path file = f.dir / "cache" / "quendral";
  bool written = false;
  // The search goes through the whole cache folder by file name, so the test does not depend on
  // which subfolder holds the text.
  for (const auto& item : fs::recursive_directory_iterator(file))
    if (item.path().filename() == news_file_name(entry.title)) {
      written = true;
      EXPECT_EQ(read_file(item.path()),
                "Quendral " + entry.title + "  " + entry.date + "\n\n" + entry.text + "\n");
    }
  EXPECT_TRUE(written);
  EXPECT_EQ(news_file_name("2.34.0"), "quendral-2.34.0.txt");
  // The plus sign, the space and the slash are dropped while letters, digits and dots stay. A
  // slash left in would split the name into a folder and a file.
  EXPECT_EQ(news_file_name("2.34.0+build 7/x"), "quendral-2.34.0build7x.txt");
}

TEST(SettingsRowActions, ASummaryGoesToItsArea) {
  SettingsFixture f;
  open_settings_screen(f.app, "overview");
  cursor_on(f, "go:looks");
  f.press("Enter");
  EXPECT_EQ(f.screen()->area, SettingsArea::Looks);
}

TEST(SettingsRowActions, ALevelRowSetsHowFarFindLooksOrRunsTheSetUpForAMissingModel) {
  SettingsFixture f;
  const fs::path config = f.start_with_config("# find\n[search]\ntext = true\n");
  open_settings_screen(f.app, "search");
  cursor_on(f, "level:0");
  f.press("Enter");
  EXPECT_FALSE(f.app.looks().config.search.text);
  EXPECT_EQ(parse_config_text(read_file(config)).search.text, false);
  // rfind with position 0 matches only at the very start, so this checks a prefix: the comment and
  // the table stay in place and the value is changed where it stood.
  EXPECT_EQ(read_file(config).rfind("# find\n[search]\ntext = false\n", 0), 0u);

  // Meaning with the built-in engine needs its model, which the set-up
  // downloads: the set-up runs in the terminal instead, and nothing is saved.
  // A build without the set-up says so on the screen.
  const std::string before = read_file(config);
  f.app.looks().actions.set(Feature::SearchSetup, true);
  cursor_on(f, "level:2");
  f.press("Enter");
  const ShellRequest* run = std::get_if<ShellRequest>(&f.app.input().terminal_request);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->command.ends_with(" --setup-search")) << run->command;
  EXPECT_TRUE(run->wait_for_enter) << "the set-up's closing summary is gone at once";
  EXPECT_EQ(read_file(config), before);

  // The earlier request is cleared first, or the check after the next Enter would still find it.
  // The cursor has not moved from level:2.
  f.app.input().terminal_request = {};
  f.app.looks().actions.set(Feature::SearchSetup, false);
  f.press("Enter");
  EXPECT_FALSE(has_terminal_request(f.app.input().terminal_request));
  EXPECT_TRUE(f.screen()->message.value_or("").ends_with("is not available in this build yet"));
  EXPECT_TRUE(f.screen()->message_is_error);
  EXPECT_EQ(read_file(config), before);
}

// The set-up is this program run again in the terminal: it starts in the
// panel's folder, and where the panel stands in an archive or a history, in
// the folder that holds the archive or the repository, since the terminal
// can start nothing inside them.
TEST(SettingsRowActions, TheSetUpStartsInAFolderOnTheDiskWhereverThePanelStands) {
  SettingsFixture f;
  f.start_with_config("[search]\ntext = true\n");
  f.app.looks().actions.set(Feature::SearchSetup, true);
  const fs::path docs = f.dir / "docs";
  fs::create_directories(docs);
  write_file(docs / "papers.zip", testing::zip_bytes({{"inner/b.txt", "b\n"}}));
  testing::GitRepo repo;
  const struct {
    fs::path panel;
    fs::path started_in;
  } cases[] = {
      {docs, docs},
      {docs / "papers.zip", docs},
      {docs / "papers.zip" / "inner", docs},
      {repo.root() / "@history", repo.root()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel.string());
    f.app.panels().active = 0;
    // The path is set directly, without the panel going there; the archive and history cases name
    // places that are not folders on the disk.
    f.app.panels()[0].path = c.panel;
    f.app.input().terminal_request = {};
    open_settings_screen(f.app, "search");
    cursor_on(f, "level:2");
    f.press("Enter");
    const ShellRequest* run = std::get_if<ShellRequest>(&f.app.input().terminal_request);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->command.ends_with(" --setup-search")) << run->command;
    EXPECT_EQ(run->folder, c.started_in);
    // The screen is closed so that the next case opens its own, with the panel path of that case
    // already set.
    f.app.screens().modal.reset();
  }
}

TEST(SettingsRowActions, TheBackgroundRowTakesTheSessionEntryAway) {
  SettingsFixture f;
  const fs::path entry = f.dir / "config" / "autostart" / "quendral-index.desktop";
  fs::create_directories(entry.parent_path());
  // The entry must exist before the screen opens, since autostart_present is expected to be true
  // right away. Enter then has to delete the file and bring that flag up to date in the same step.
  write_file(entry, "[Desktop Entry]\n");
  open_settings_screen(f.app, "search");
  ASSERT_TRUE(f.screen()->autostart_present);
  cursor_on(f, "service");
  f.press("Enter");
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(f.screen()->autostart_present);
  EXPECT_FALSE(f.screen()->message_is_error);
}

}  // namespace
}  // namespace quendral
