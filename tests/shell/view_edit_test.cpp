/*
 * Checks what opens when a file is edited or viewed: an outside program, a built-in screen, or
 * nothing but a message. The choice comes from the editor and viewer settings in app.looks() and
 * from the environment. Results are read back from the app: a ShellRequest in terminal_request, a
 * screen in modal, or text in status_line. Editing leaves its result at once, while viewing goes
 * through a job and shows nothing until app.jobs().pump(app) has run. Results stay in the app
 * between commands, so a test that issues a second command mostly clears the old one first.
 */
#include "app/shell/view_edit.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "tests/support/scratch.h"
#include "app/dialogs/message.h"
#include "app/editor/editor_screen.h"
#include "app/viewer/viewer_screen.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/index/name_index_file.h"
#include "tests/support/file_io.h"
#include "tests/support/name_index_builder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

// Gives the tests a text file, an editor script "myed" and an environment in which no other
// program can be found by name.
class ViewEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(file) << "text\n";
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "bin" / "myed") << "#!/bin/sh\n";
    fs::permissions(dir / "bin" / "myed", fs::perms::owner_all, fs::perm_options::add);
    // PATH holds only the scratch bin folder, so an editor installed on the machine cannot change
    // a result, and with VISUAL and EDITOR unset a test starts with no editor chosen.
    env.set("PATH", (dir / "bin").string()).unset("VISUAL").unset("EDITOR");
    // F3 looks at the file on a job: its body runs at once, the pump applies it.
    app.jobs().set_launcher([](std::function<void()> body) { body(); });
  }
  // Null when the app holds no shell request, so tests assert on it before they read a field. The
  // pointer leads into the app's own variant and must be fetched again after terminal_request is
  // assigned.
  const ShellRequest* request() const { return std::get_if<ShellRequest>(&app.input().terminal_request); }

  // The order of these members matters: `file` is built from `dir`, and since destruction runs
  // backwards, `app` goes before the environment and the folder it works with.
  ScratchDir dir;
  // The blank in the name makes the expected commands show that the path is quoted.
  fs::path file = dir / "my notes.txt";
  ScopedEnv env;
  App app;
};

TEST_F(ViewEditTest, TheEditorComesFromTheSettingThenVisualThenEditor) {
  struct Case {
    std::optional<std::string> setting;
    const char* visual;  // nullptr: unset
    const char* editor;
    std::optional<std::string> expected;
  };
  // The first usable value wins. An empty VISUAL, or one that is not valid UTF-8 such as "\xff",
  // is passed over for EDITOR; when nothing usable is left the result is nullopt, not an empty
  // string.
  const Case cases[] = {
      {"nano -w", "vim", "emacs", "nano -w"},
      {std::nullopt, "vim", "emacs", "vim"},
      {std::nullopt, "", "emacs", "emacs"},
      {std::nullopt, "\xff", "emacs", "emacs"},
      {std::nullopt, nullptr, "", std::nullopt},
      {std::nullopt, nullptr, nullptr, std::nullopt},
      // An editor setting of blanks counts as not given.
      {"  ", "vim", nullptr, "vim"},
  };
  for (const Case& c : cases) {
    ScopedEnv vars;
    // Both variables are set or unset for each row, so no value carries over from the row before.
    if (c.visual) vars.set("VISUAL", c.visual); else vars.unset("VISUAL");
    if (c.editor) vars.set("EDITOR", c.editor); else vars.unset("EDITOR");
    app.looks().config.editor = c.setting;
    EXPECT_EQ(configured_editor(app), c.expected) << c.setting.value_or("(none)") << " / "
                                                  << (c.visual ? c.visual : "(unset)");
  }
}

TEST_F(ViewEditTest, EditRunsTheEditorInTheFilesFolderWithoutWaiting) {
  env.set("EDITOR", "myed");
  edit_file_command(app, Action::Edit, file);
  ASSERT_NE(request(), nullptr);
  EXPECT_EQ(request()->command, "myed '" + file.string() + "'");
  EXPECT_EQ(request()->folder, dir.path());
  EXPECT_FALSE(request()->user_shell);
  EXPECT_FALSE(request()->wait_for_enter);
  EXPECT_FALSE(app.screens().modal);

  // An absolute path of an existing file needs no look-up on PATH.
  app.input().terminal_request = std::monostate{};
  // With this PATH a bare "myed" could not be found, so only the absolute path can make the next
  // command succeed.
  env.set("PATH", "/nonexistent");
  app.looks().config.editor = (dir / "bin" / "myed").string() + " +1";
  edit_file_command(app, Action::Edit, file);
  ASSERT_NE(request(), nullptr);
  // The setting's own words go in as written, with +1 still a separate argument; only the file's
  // path is quoted.
  EXPECT_EQ(request()->command, (dir / "bin" / "myed").string() + " +1 '" + file.string() + "'");
}

// A file whose name is not UTF-8 is handed to the editor and the viewer by
// its bytes: they open that file, not a new one named with U+FFFD.
TEST_F(ViewEditTest, TheProgramsOpenAFileWhoseNameIsNotUtf8ByItsBytes) {
  // 0xE9 opens a three-byte sequence in UTF-8, but a dot follows, so the name is not valid UTF-8.
  // The expected commands hold the same byte unchanged, inside quotes.
  const fs::path odd = dir / "caf\xe9.txt";
  std::ofstream(odd) << "text\n";
  env.set("EDITOR", "myed");
  edit_file_command(app, Action::Edit, odd);
  ASSERT_NE(request(), nullptr);
  EXPECT_EQ(request()->command, "myed '" + odd.string() + "'");

  app.input().terminal_request = std::monostate{};
  app.looks().config.viewer = "myed";
  edit_file_command(app, Action::View, odd);
  // Until the pump runs, the view has only been handed to a job and there is no request to read.
  app.jobs().pump(app);
  ASSERT_NE(request(), nullptr);
  EXPECT_EQ(request()->command, "myed '" + odd.string() + "'");
}

TEST_F(ViewEditTest, AMissingEditorIsNamedAndNothingRuns) {
  app.looks().config.editor = "no-such-editor --flag";
  edit_file_command(app, Action::Edit, file);
  // The look-up fails before any request is made, and the message names only the first word of the
  // setting, without --flag.
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
  EXPECT_EQ(app.input().status_line,
            "no-such-editor was not found: install it, or name your editor in Settings → Behaviour → Editor");
}

// Without an editor, and for edit-here whatever is set, the built-in
// editor opens the file; without a viewer setting, the built-in viewer.
TEST_F(ViewEditTest, TheBuiltInScreensOpenWithoutProgramsAndForEditHere) {
  edit_file_command(app, Action::Edit, file);
  ASSERT_TRUE(app.screens().modal);
  EXPECT_TRUE(app.screens().modal->is<modal::EditorScreen>());

  // Without this reset the screen left by the first command would satisfy the next check.
  app.screens().modal.reset();
  // "myed" is on PATH and would be run for Edit, so the built-in editor opening below shows that
  // EditHere ignores the setting.
  app.looks().config.editor = "myed";
  edit_file_command(app, Action::EditHere, file);
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
  ASSERT_TRUE(app.screens().modal);
  EXPECT_TRUE(app.screens().modal->is<modal::EditorScreen>());

  app.screens().modal.reset();
  edit_file_command(app, Action::View, file);
  app.jobs().pump(app);
  ASSERT_TRUE(app.screens().modal);
  EXPECT_TRUE(app.screens().modal->is<modal::ViewerScreen>());
  EXPECT_FALSE(app.input().status_line);
}

TEST_F(ViewEditTest, TheBuiltInEditorRefusesWhatItCouldNotSaveBack) {
  struct Case {
    std::string name;
    std::string bytes;
    std::uintmax_t size;  // grown to this size when larger than the bytes
    std::string why;
  };
  // 16'777'217 is 16 * 1024 * 1024 + 1, one byte over the limit, which the message still rounds to
  // 16.0 MB. That file is all zero bytes once grown, yet the reason given is its size, not its
  // content. The strings with zeros pass their length explicitly, because a plain literal would
  // end at the first zero.
  const Case cases[] = {
      {"big.txt", "", 16'777'217,
       "Too big to edit here (16.0 MB; at most 16 MB): the viewer reads it, your own editor edits it."},
      {"zero.bin", std::string("a\0b", 3), 0, "Not text: the built-in editor edits text files only."},
      // UTF-32: the two bytes of UTF-16's mark, then two zeros.
      {"wide.txt", std::string("\xFF\xFE\0\0a\0\0\0", 8), 0, "Not text: the built-in editor edits text files only."},
  };
  for (const Case& c : cases) {
    const fs::path p = dir / c.name;
    std::ofstream(p, std::ios::binary) << c.bytes;
    // Only big.txt is grown; the other rows give size 0 and keep their 3 and 8 bytes.
    if (c.size > c.bytes.size()) fs::resize_file(p, c.size);
    edit_file_command(app, Action::Edit, p);
    EXPECT_FALSE(app.screens().modal);
    ASSERT_TRUE(app.input().status_line);
    EXPECT_EQ(*app.input().status_line, p.string() + ": " + c.why);
  }
}

TEST_F(ViewEditTest, ViewUsesTheViewerSetting) {
  app.looks().config.viewer = "bat --paging=always";
  edit_file_command(app, Action::View, file);
  app.jobs().pump(app);
  ASSERT_NE(request(), nullptr);
  // An ordinary text file is passed by its own path, unlike a name index, for which the viewer
  // gets a report.
  EXPECT_EQ(request()->command, "bat --paging=always '" + file.string() + "'");
  EXPECT_EQ(request()->folder, dir.path());
  EXPECT_FALSE(request()->wait_for_enter);
  EXPECT_FALSE(app.screens().modal);
}

TEST_F(ViewEditTest, ANameIndexIsViewedAsAReportAboutIt) {
  const fs::path index_file = dir / "index.bin";
  ASSERT_TRUE(write_name_index(testing::NameIndexBuilder().root("/r").add("/r/a/b.txt").build(), index_file).ok());
  env.set("XDG_CACHE_HOME", (dir / "cache").string());
  app.looks().config.viewer = "less";
  edit_file_command(app, Action::View, index_file);
  app.jobs().pump(app);
  // The report's folder carries the process id, so the expected path has to be worked out in the
  // process that ran the command.
  const auto peek = dir / "cache" / "quendral" / "peek" / std::to_string(::getpid());
  ASSERT_NE(request(), nullptr);
  EXPECT_EQ(request()->command, "less " + (peek / "index.bin.txt").string());
  const std::string text = testing::read_file(peek / "index.bin.txt");
  EXPECT_TRUE(text.starts_with("Quendral's name index\n  Entries  2: 1 files, 1 folders\n")) << text;

  // Where the report cannot be written, the status line says why and the
  // file itself is viewed.
  app.input().terminal_request = std::monostate{};
  // A plain file stands where the cache folder should be, so nothing can be created beneath it.
  // Unlike removed permissions, this also stops a test run as root.
  testing::write_file(dir / "not-a-folder", "");
  env.set("XDG_CACHE_HOME", (dir / "not-a-folder").string());
  edit_file_command(app, Action::View, index_file);
  app.jobs().pump(app);
  ASSERT_NE(request(), nullptr);
  EXPECT_EQ(request()->command, "less " + index_file.string());
  // The message names the folder that could not be made, not the report file.
  EXPECT_EQ(app.input().status_line,
            "index.bin: " + (dir / "not-a-folder" / "quendral" / "peek" / std::to_string(::getpid())).string() +
                ": Not a folder");
}

// The report's closing lines name the settings window, the disk-use screen
// and their commands only in a build that has them; once they are built
// the lines come back.
TEST_F(ViewEditTest, TheNameIndexReportNamesOnlyWhatThisBuildHas) {
  env.set("XDG_CACHE_HOME", (dir / "cache").string());
  const fs::path live = dir / "cache" / "quendral" / "index.bin";
  // No step here creates cache/quendral, so this passes only if write_name_index makes the missing
  // parent folders.
  ASSERT_TRUE(write_name_index(testing::NameIndexBuilder().root("/r").add("/r/a/b.txt").build(), live).ok());
  app.looks().config.viewer = "less";
  // Views the index afresh and returns the report's text. Clearing the request first means a view
  // that asks for nothing gives an empty string instead of passing on the earlier run's result;
  // the report's path is the same each time.
  const auto report_text = [&] {
    app.input().terminal_request = std::monostate{};
    edit_file_command(app, Action::View, live);
    app.jobs().pump(app);
    const auto peek = dir / "cache" / "quendral" / "peek" / std::to_string(::getpid());
    return request() ? testing::read_file(peek / "index.bin.txt") : std::string();
  };
  // A build that carries neither the disk-use screen nor Settings.
  app.looks().actions.set(Action::Settings, ActionMissing::NotBuilt);
  app.looks().actions.set(Action::DiskUse, ActionMissing::NotBuilt);
  ASSERT_FALSE(app.looks().actions.available(Action::DiskUse));
  ASSERT_FALSE(app.looks().actions.available(Action::Settings));
  std::string text = report_text();
  // This has to hold before the loop: an empty text contains none of the pieces and would pass
  // every search below.
  ASSERT_TRUE(text.starts_with("Quendral's name index\n")) << text;
  for (const char* unbuilt : {"--settings", "--disk", "F9", "Clear it"})
    EXPECT_EQ(text.find(unbuilt), std::string::npos) << unbuilt << "\n" << text;

  // nullopt takes the missing mark off Settings, while DiskUse stays NotBuilt. The closing line
  // therefore offers only the command, without the F9 route or the line about clearing.
  app.looks().actions.set(Action::Settings, std::nullopt);
  text = report_text();
  EXPECT_TRUE(text.ends_with("\n\nSettings at this: quendral --settings=disk\n")) << text;

  app.looks().actions = ActionAvailability{};  // a build with every part
  text = report_text();
  EXPECT_TRUE(text.ends_with("Settings at this: F9 \u2192 Disk use, or quendral --settings=disk\n"
                             "Clear it: Delete on its row there, or quendral --disk clear index\n"))
      << text;
}

TEST_F(ViewEditTest, ProgramPathsAreQuotedAndRelativePathsRunHere) {
  // "plain" has no folder part, so the request's folder is ".", and with no special characters it
  // is left unquoted.
  run_program_on_file(app, "less", "plain");
  ASSERT_NE(request(), nullptr);
  EXPECT_EQ(request()->command, "less plain");
  EXPECT_EQ(request()->folder, fs::path("."));

  run_program_on_file(app, "less", "/tmp/it's \xff.txt");
  ASSERT_NE(request(), nullptr);
  // A single quote cannot stand inside single quotes, so the quoting closes, adds an escaped quote
  // and opens again: it's becomes 'it'\''s'. The 0xFF byte goes through as it is.
  EXPECT_EQ(request()->command, "less '/tmp/it'\\''s \xff.txt'");
  EXPECT_EQ(request()->folder, fs::path("/tmp"));
}

TEST_F(ViewEditTest, FindCommandProgramNamesOnlyMissingPrograms) {
  struct Case {
    std::string command;
    std::optional<std::string> missing;
  };
  // nullopt means that no missing program can be named, which is also the answer for an empty or
  // blank command, so it does not prove that there is something to run. Leading blanks are
  // skipped, arguments are ignored, and a missing absolute path is returned whole.
  const Case cases[] = {
      {"myed -n", std::nullopt},
      {"  \tmyed", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"nothere --x", "nothere"},
      {(dir / "bin" / "myed").string() + " -x", std::nullopt},
      {(dir / "bin" / "gone").string(), (dir / "bin" / "gone").string()},
  };
  for (const Case& c : cases) EXPECT_EQ(find_command_program(c.command), c.missing) << c.command;
}

TEST_F(ViewEditTest, PagerComesFromTheEnvironmentOrIsLess) {
  // There is no "most" in the scratch bin folder, so the value is returned without checking that
  // the program exists. An empty PAGER counts the same as an unset one.
  env.set("PAGER", "most");
  EXPECT_EQ(pager_from_env(), "most");
  env.set("PAGER", "");
  EXPECT_EQ(pager_from_env(), "less");
  env.unset("PAGER");
  EXPECT_EQ(pager_from_env(), "less");
}

}  // namespace
}  // namespace quendral
