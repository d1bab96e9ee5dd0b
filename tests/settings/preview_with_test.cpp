// "Preview with…" from the action to config.toml: the menu of the kind
// under the cursor, built on its job from the programs on PATH and the
// kind's image, and a choice written in place and taken into the running
// configuration.
#include "app/settings/preview_with.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/clipboard.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/dialogs/menu.h"
#include "app/settings/settings_screen.h"
#include "core/config/key_chord.h"
#include "core/tools/install_line_memo.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/file_io.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// Gives a test its own config.toml, a PATH of one empty folder and a left panel with the cursor on
// a PostScript file, then follows the user's path: run_action starts the lookup of the tools, a
// pump of the jobs brings the menu, and press sends a key to the open dialog. The outcome is read
// in four places that have to agree: the dialog, the status line, the running configuration and
// the file.
class PreviewWithTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // With jobs run inline, one pump after run_action is enough for the menu to be there. Tests
    // that need other timing set a launcher of their own.
    run_jobs_inline();
    fs::create_directories(root / "config" / "quendral");
    fs::create_directories(root / "bin");
    // Has to lie at quendral/config.toml below the folder given as XDG_CONFIG_HOME, because the
    // tests read back here what the program saved.
    config_path = root / "config" / "quendral" / "config.toml";
    testing::write_file(config_path, kConfig);
    // Only the programs a test puts into bin are installed; no container runtime.
    env.set("XDG_CONFIG_HOME", (root / "config").string()).set("PATH", (root / "bin").string());
    // Set in the running configuration but not in kConfig, so the comparisons of the file with
    // kConfig stay exact.
    app.looks().config.preview.container = "off";
    auto& panel = app.panels()[0];
    app.panels().active = 0;
    // Given by hand and not on disk: a listing of the folder would drop them.
    panel.entries = {up(root / "left"), dir(root / "left", "docs"), file(root / "left", "talk.ps"),
                     file(root / "left", "notes.txt")};
    // Counts from the list above: 0 is "..", 1 the folder docs, 2 talk.ps and 3 notes.txt.
    panel.cursor = 2;
  }

  // Null both when no dialog is open and when the open one is of another kind. A test that cares
  // which must look at the modal itself.
  const modal::Menu* menu() const { return app.screens().modal ? app.screens().modal->as<modal::Menu>() : nullptr; }
  // Dereferences menu() without a check, so a test asserts that the menu is there before it calls
  // this.
  std::vector<std::string> keys_and_labels() const {
    std::vector<std::string> out;
    for (const modal::MenuEntry& e : menu()->entries) out.push_back(e.key + " " + e.label);
    return out;
  }
  // A failed ASSERT here leaves press but not the test that called it: after a key name that does
  // not parse, the test goes on with nothing pressed.
  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    route_dialog_key(app, *chord);
  }
  // Prints the same version whatever arguments it gets, which is where "gs 10.00.0" in the menu
  // comes from. The file needs its execute permission to be run as a program.
  void install_gs() {
    testing::write_file(root / "bin" / "gs", "#!/bin/sh\necho 10.00.0\n");
    fs::permissions(root / "bin" / "gs", fs::perms::owner_all);
  }
  // Without an image the kind gets no container row, and the rows below it move up by one number.
  void without_images() { app.looks().config.preview.images.clear(); }

  // The comments, the wide gap before "# keep this" and the table after [preview] would show up in
  // a comparison if a save rewrote more than its own line.
  static constexpr const char* kConfig = "# mine\n[preview]\nprefer = \"auto\"  # keep this\n\n[search]\ntext = false\n";
  testing::ScopedEnv env;
  fs::path config_path;
};

TEST_F(PreviewWithTest, SaysSoWhereNoPreviewToolServes) {
  for (std::size_t cursor : {0u, 1u, 3u}) {  // "..", a folder, a text file
    app.panels()[0].cursor = cursor;
    // Cleared in each round, or the message of the round before would satisfy the check.
    app.input().status_line.reset();
    run_action(app, Action::PreviewWith);
    EXPECT_EQ(app.input().status_line, "No preview tool shows this file.") << cursor;
    EXPECT_EQ(menu(), nullptr) << cursor;
  }
}

TEST_F(PreviewWithTest, AKindWithoutAnImageOffersDefaultInstalledProgramOffAndSettings) {
  without_images();
  install_gs();
  run_action(app, Action::PreviewWith);
  app.jobs().pump(app);
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->title, "Preview with… PostScript and XPS");
  EXPECT_TRUE(menu()->hot_keys);
  EXPECT_EQ(menu()->feature, "preview_tools");
  // The keys are positions: with no container row "Off" is 3, while the test with an image finds
  // it at 4.
  EXPECT_EQ(keys_and_labels(),
            (std::vector<std::string>{"1 Default (Automatic) · now", "2 Installed program: gs 10.00.0", "3 Off",
                                      "s Settings → Preview tools (pull, remove, versions)…"}));
}

TEST_F(PreviewWithTest, NothingInstalledOffersToCopyTheInstallLine) {
  // The expected line comes from a lookup on the running system, so the test holds whichever way
  // of installing gs is known there.
  const std::optional<std::string> line = cached_preview_tool_lookup("gs");
  if (!line) GTEST_SKIP() << "no install line for Ghostscript is known on this system";
  without_images();
  app.looks().config.preview.prefer = "local";
  run_action(app, Action::PreviewWith);
  app.jobs().pump(app);
  ASSERT_NE(menu(), nullptr);
  // The row for the installed program stays when gs is missing and says so; the install line gets
  // a row and a letter of its own.
  EXPECT_EQ(keys_and_labels(),
            (std::vector<std::string>{"1 Default (Installed programs first) · now", "2 Installed program: gs is not installed",
                                      "3 Off", "c Copy the install line: " + *line,
                                      "s Settings → Preview tools (pull, remove, versions)…"}));

  // "c" puts the line on the terminal's clipboard and says so.
  ::testing::internal::CaptureStdout();
  press("c");
  const std::string terminal = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(terminal.find(clipboard_sequence(*line)), std::string::npos);
  EXPECT_EQ(app.input().status_line, "Copied: " + *line);
  EXPECT_EQ(menu(), nullptr);
  // Copying is no choice of a tool, so the file must not change.
  EXPECT_EQ(testing::read_file(config_path), kConfig);
}

TEST_F(PreviewWithTest, TheContainerRowShowsTheImageAndItsStateAndTheCurrentChoice) {
  // Choices go by the kind, "postscript", and images by "ghostscript"; both entries feed this one
  // menu.
  app.looks().config.preview.tools["postscript"] = "container";
  app.looks().config.preview.images["ghostscript"] = "docker.io/jbarlow83/ocrmypdf-alpine:latest";
  app.looks().config.preview.prefer = "no-such-rule";  // a value the choices do not list stands as it is
  run_action(app, Action::PreviewWith);
  app.jobs().pump(app);
  ASSERT_NE(menu(), nullptr);
  const std::vector<std::string> rows = keys_and_labels();
  ASSERT_GE(rows.size(), 5u);
  // No "· now" here, although it is the default row: the entry in tools moves the mark to the
  // container.
  EXPECT_EQ(rows[0], "1 Default (no-such-rule)");
  EXPECT_EQ(rows[3], "4 Off");
  // rfind with position 0 tests for a prefix. The words inside the inner brackets are left open;
  // the check below covers the end of the row.
  EXPECT_EQ(rows[2].rfind("3 Container: docker.io/jbarlow83/ocrmypdf-alpine:latest (Not pulled (", 0), 0u) << rows[2];
  EXPECT_TRUE(rows[2].ends_with(")) · now")) << rows[2];
}

TEST_F(PreviewWithTest, OffIsWrittenInPlaceWithoutRelistingAndTheDefaultTakesItAway) {
  without_images();
  install_gs();
  // These names exist in memory alone, so a new listing of the folder would change them and give
  // itself away.
  const std::vector<std::string> shown = entry_names(0);
  run_action(app, Action::PreviewWith);
  app.jobs().pump(app);
  ASSERT_NE(menu(), nullptr);
  press("3");
  EXPECT_EQ(menu(), nullptr);
  EXPECT_EQ(app.input().status_line, "Saved to " + config_path.string());
  EXPECT_EQ(app.looks().config.preview.tools.at("postscript"), "off");
  const std::string written = testing::read_file(config_path);
  // The file had no [preview.tools] table, so it is added at the end, and the text before it stays
  // byte for byte.
  EXPECT_EQ(written, std::string(kConfig) + "[preview.tools]\npostscript = \"off\"\n") << written;
  // Several rounds, so that a listing started by the save has time to arrive before the names are
  // compared.
  for (int i = 0; i < 20; ++i) {
    app.jobs().pump(app);
    drain_listing_results(app);
  }
  EXPECT_EQ(entry_names(0), shown) << "the panels were listed again";

  // A second save: the menu marks "Off", "1" takes the line away (and the
  // table it made), and the status line holds that save's text alone.
  run_action(app, Action::PreviewWith);
  app.jobs().pump(app);
  ASSERT_NE(menu(), nullptr);
  // Gathers whatever rows carry the mark, so the comparison also fails if the default is still
  // marked beside "Off".
  std::vector<std::string> now;
  for (const modal::MenuEntry& e : menu()->entries)
    if (e.label.ends_with(" · now")) now.push_back(e.label);
  EXPECT_EQ(now, std::vector<std::string>{"Off · now"});
  press("1");
  EXPECT_EQ(app.input().status_line, "Saved to " + config_path.string());
  EXPECT_EQ(app.looks().config.preview.tools.count("postscript"), 0u);
  EXPECT_EQ(testing::read_file(config_path), kConfig) << "the file is as it was before";
}

TEST_F(PreviewWithTest, AFileTheEditorCannotTakeStaysAsItWas) {
  without_images();
  // The table header lacks its closing bracket, so this is not valid TOML and there is no sound
  // place for a new line.
  const std::string broken = "# mine\n[preview\nprefer = \"auto\"\n";
  testing::write_file(config_path, broken);
  run_action(app, Action::PreviewWith);
  app.jobs().pump(app);
  ASSERT_NE(menu(), nullptr);
  press("3");
  ASSERT_TRUE(app.input().status_line.has_value());
  // Checks that the message does not begin with "Saved to"; its wording is left open.
  EXPECT_EQ(app.input().status_line->rfind("Saved to", 0), std::string::npos) << *app.input().status_line;
  EXPECT_EQ(testing::read_file(config_path), broken);
  EXPECT_EQ(app.looks().config.preview.tools.count("postscript"), 0u);
}

TEST_F(PreviewWithTest, ADialogOpenedWhileTheToolsAreLookedAtStays) {
  std::vector<std::function<void()>> held;
  // Replaces the inline launcher: the lookup is kept in held until the test runs it, which leaves
  // room to open another dialog first.
  app.jobs().set_launcher([&](std::function<void()> body) { held.push_back(std::move(body)); });
  run_action(app, Action::PreviewWith);
  ASSERT_EQ(held.size(), 1u);
  run_action(app, Action::Search);
  ASSERT_TRUE(app.screens().modal.has_value());
  // The lookup ends with the find dialog already open. Its result must be dropped, not put in
  // place of what the user is now using.
  held[0]();
  app.jobs().pump(app);
  EXPECT_EQ(menu(), nullptr);
  EXPECT_TRUE(app.screens().modal.has_value());
}

TEST_F(PreviewWithTest, SettingsOpensOnThePreviewTools) {
  without_images();
  run_action(app, Action::PreviewWith);
  app.jobs().pump(app);
  ASSERT_NE(menu(), nullptr);
  // Swapped after the menu has come, since the menu itself needs a job that runs.
  app.jobs().set_launcher([](std::function<void()>) {});  // the screen's own jobs are not this test's
  press("s");
  ASSERT_TRUE(app.screens().modal.has_value());
  const SettingsScreen* screen = app.screens().modal->as<SettingsScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->area, SettingsArea::Previews);
}

}  // namespace
}  // namespace quendral::testing_commands
