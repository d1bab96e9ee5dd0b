/*
 * Drives the app through run_action and checks what each action leaves behind, without a terminal.
 * A test usually fills the first panel's path, entries and cursor by hand, runs an action, then
 * reads the effect from shared App state: the status line for a refusal, the modal for a prompt or
 * viewer, the terminal request for a command to run. That state outlives an action, so tests that
 * run several on one App clear it in between wherever a leftover could satisfy the next check.
 * Work done on a job shows up only after the job list is pumped.
 */
#include "app/commands/dispatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/attributes/flags_start.h"
#include "app/commands/job_results.h"
#include "commands_fixture.h"
#include "app/dialogs/prompt.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/viewer/viewer_screen.h"
#include "tests/support/running_settings.h"

namespace quendral::testing_commands {
namespace {

TEST_F(CommandsTest, DesktopOnlyActionsOnlyNameThemselves) {
  struct Case {
    Action action;
    const char* text;
  };
  for (const Case& c : {Case{Action::Paste, "Paste is available in the desktop app (quendral-gui)"},
                        Case{Action::NewTab, "New tab is available in the desktop app (quendral-gui)"}}) {
    // The cursor check below relies on this row: the action must leave the cursor at 0 and open
    // nothing even with a file under it.
    app.panels()[0].entries = {file(root / "left", "a")};
    run_action(app, c.action);
    EXPECT_EQ(app.input().status_line, c.text);
    EXPECT_FALSE(app.screens().modal);
    EXPECT_EQ(app.panels()[0].cursor, 0u);
  }
}

TEST_F(CommandsTest, WritingActionsRefusedInsideReadOnlyArchives) {
  touch(root / "left" / "disk.iso");
  touch(root / "left" / "outer.zip");
  struct Case {
    std::filesystem::path folder;
    Action action;
    const char* want;  // none: the action's own prompt opens
  };
  // The folder alone decides the outcome. The image's root and a folder inside it are both
  // refused, and so is an archive within outer.zip, while outer.zip/docs, one level deep, still
  // gets its rename prompt. Copy only reads from the panel's folder, so it is allowed even inside
  // disk.iso.
  const Case cases[] = {
      {root / "left" / "disk.iso" / "boot", Action::Rename, "Read-only: Quendral never writes into a disk image"},
      {root / "left" / "disk.iso", Action::Delete, "Read-only: Quendral never writes into a disk image"},
      {root / "left" / "outer.zip" / "inner.tar.gz" / "docs", Action::NewFolder,
       "Read-only: this is an archive inside an archive"},
      {root / "left" / "outer.zip" / "docs", Action::Rename, nullptr},
      {root / "left" / "disk.iso" / "boot", Action::Copy, nullptr},
  };
  for (const Case& c : cases) {
    // One App serves all the cases. The first two expect the same text, so a status line left by
    // Rename would let Delete pass without refusing; the prompt from the outer.zip rename would
    // likewise satisfy the Copy case.
    app.screens().modal.reset();
    app.input().status_line.reset();
    app.panels()[0].path = c.folder;
    app.panels()[0].entries = {file(c.folder, "readme.txt")};
    app.panels()[0].cursor = 0;
    run_action(app, c.action);
    if (c.want) {
      // ASSERT rather than EXPECT, because the next line dereferences the optional.
      ASSERT_TRUE(app.input().status_line) << c.folder;
      EXPECT_TRUE(app.input().status_line->starts_with(c.want)) << *app.input().status_line;
      EXPECT_FALSE(app.screens().modal);
    } else {
      EXPECT_TRUE(app.screens().modal && app.screens().modal->is<modal::Prompt>()) << c.folder;
    }
  }
}

TEST_F(CommandsTest, ViewPlacesRefuseMovesButNotCopies) {
  app.panels()[0].path = root / "left" / "@package" / "bash";
  app.panels()[0].entries = {file(app.panels()[0].path, "bin")};
  run_action(app, Action::Move);
  EXPECT_EQ(app.input().status_line, "A package's list of files is read-only — F5 copies a file out of it");
  EXPECT_FALSE(app.screens().modal);
  // No reset is needed before this: the modal was just seen to be empty, so a prompt found now can
  // only come from Copy.
  run_action(app, Action::Copy);
  EXPECT_TRUE(app.screens().modal && app.screens().modal->is<modal::Prompt>());
}

TEST_F(CommandsTest, FileHandlersRefuseWhatTheyCannotRead) {
  auto l = root / "left";
  struct Case {
    std::vector<PanelEntry> entries;
    Action action;
    const char* prefix;
  };
  // Each row fails for one reason: a folder whose name would fit, the ".." row, an empty listing,
  // or a file whose name does not fit. For JoinParts, "movie.mkv.01" has one digit too few, and
  // "movie.mkv.001" has a fitting name but is a folder.
  const Case cases[] = {
      {{dir(l, "games.pgn")}, Action::Chess, "Not a games file"},
      {{up(l)}, Action::Chess, "Not a games file"},
      {{}, Action::Chess, "Not a games file"},
      {{dir(l, "SHA256SUMS")}, Action::VerifyChecksums, "Not a list of checksums"},
      {{file(l, "notes.txt")}, Action::VerifyChecksums, "Not a list of checksums"},
      {{file(l, "movie.mkv")}, Action::JoinParts, "Not the first part of a split file"},
      {{file(l, "movie.mkv.01")}, Action::JoinParts, "Not the first part of a split file"},
      {{dir(l, "movie.mkv.001")}, Action::JoinParts, "Not the first part of a split file"},
  };
  for (const Case& c : cases) {
    app.panels()[0].entries = c.entries;
    // For the empty listing this index points at no row, so the handler must cope with having no
    // current entry.
    app.panels()[0].cursor = 0;
    app.input().status_line.reset();
    run_action(app, c.action);
    ASSERT_TRUE(app.input().status_line);
    EXPECT_TRUE(app.input().status_line->starts_with(c.prefix)) << *app.input().status_line;
  }
}

TEST_F(CommandsTest, OpenGoesIntoTheFolderAndParentComesBackToIt) {
  std::filesystem::create_directories(root / "left" / "inner");
  touch(root / "left" / "inner" / "deep.txt");
  // The reference stays good across both actions, since they change the panel in place.
  Panel& left = app.panels()[0];
  left.entries = {up(root / "left"), dir(root / "left", "inner")};
  left.cursor = 1;
  run_action(app, Action::Open);
  EXPECT_EQ(left.path, root / "left" / "inner");
  // The hand-made entries described the parent, so a row here has to come from the folder just
  // entered.
  ASSERT_NE(left.current(), nullptr);
  run_action(app, Action::Parent);
  EXPECT_EQ(left.path, root / "left");
  ASSERT_NE(left.current(), nullptr);
  // Back in the parent the cursor must sit on the folder that was left, not on the first row.
  EXPECT_EQ(left.current()->name, "inner");
}

TEST_F(CommandsTest, QuitAsksRunningWritingJobsToStopThenLeavesThem) {
  run_action(app, Action::Quit);
  EXPECT_TRUE(app.session().quit_requested);
  EXPECT_FALSE(app.input().status_line);

  // A fresh App, because the first one already has quit_requested set.
  App busy;
  FileOperationJob& job = busy.jobs().add(std::make_unique<FileOperationJob>(FileJobInfo{}));
  // The test holds the sending end and sends nothing, so the job counts as running through both
  // quits.
  Sender<FileOpEvent> tx = job.open();
  run_action(busy, Action::Quit);
  EXPECT_TRUE(job.stop_requested());
  EXPECT_NE(busy.jobs().find<FileOperationJob>(), nullptr);
  const std::optional<std::string>& status = busy.input().status_line;
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, "A file operation is still running: Quendral stops it and quits once it has stopped. "
                     "F10 again quits at once and leaves it half done.");

  run_action(busy, Action::Quit);
  // The second Quit drops the job, which leaves the reference `job` dangling. From here on only
  // `tx` may be used, and it shows that the receiving end went with the job.
  EXPECT_EQ(busy.jobs().find<FileOperationJob>(), nullptr);
  EXPECT_TRUE(tx.receiver_gone());
}


TEST_F(CommandsTest, OpenViewAndEditActOnTheEntryUnderTheCursor) {
  const auto l = root / "left";
  touch(l / "a hello.sh", "#!/bin/sh\n");
  touch(l / "notes.txt", "text\n");
  std::filesystem::create_directories(l / "sub");
  PanelEntry script = file(l, "a hello.sh");
  // Set by hand on the entry, as Open chooses between running and viewing from it.
  script.is_executable = true;
  // The cursor values below index this list: 0 is "..", 1 the folder, 2 the script, 3 the text
  // file.
  app.panels()[0].entries = {up(l), dir(l, "sub"), script, file(l, "notes.txt")};
  // An editor with an argument of its own shows that the setting is used as the start of a command
  // line, with the file's path added after it.
  app.looks().config.editor = "/bin/true -x";

  // Enter on an executable runs it in the panel's folder and waits for Enter.
  app.panels()[0].cursor = 2;
  run_action(app, Action::Open);
  const auto* run = std::get_if<ShellRequest>(&app.input().terminal_request);
  ASSERT_NE(run, nullptr);
  // The space in the name calls for the quotes; the "./" makes the shell take the file from the
  // panel's folder instead of searching PATH.
  EXPECT_EQ(run->command, "./'a hello.sh'");
  EXPECT_EQ(run->folder, l);
  EXPECT_FALSE(run->user_shell);
  EXPECT_TRUE(run->wait_for_enter);

  // Edit runs the editor on the file; view opens the built-in viewer.
  app.input().terminal_request = std::monostate{};
  app.panels()[0].cursor = 3;
  run_action(app, Action::Edit);
  // Looked up again because `run` pointed into the variant, and assigning monostate ended the
  // request it pointed to.
  run = std::get_if<ShellRequest>(&app.input().terminal_request);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->command, "/bin/true -x " + (l / "notes.txt").string());
  EXPECT_EQ(run->folder, l);
  EXPECT_FALSE(run->wait_for_enter);
  // Cleared for the loop further down, which expects no terminal request at all.
  app.input().terminal_request = std::monostate{};
  run_jobs_inline();  // the look at the file runs on a job, applied by the pump
  run_action(app, Action::View);
  app.jobs().pump(app);
  ASSERT_TRUE(app.screens().modal);
  EXPECT_TRUE(app.screens().modal->is<modal::ViewerScreen>());
  EXPECT_FALSE(app.input().status_line);
  app.screens().modal.reset();

  // On a folder or the ".." row, view and edit do nothing.
  for (std::size_t cursor : {0u, 1u})
    for (Action action : {Action::View, Action::Edit, Action::EditHere}) {
      app.panels()[0].cursor = cursor;
      app.input().status_line.reset();
      run_action(app, action);
      EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
      EXPECT_FALSE(app.screens().modal);
      // The streamed part is evaluated only when the check fails, and then the optional holds a
      // value, so the dereference is fine.
      EXPECT_FALSE(app.input().status_line) << *app.input().status_line;
    }

  // Enter on a folder goes into it.
  app.panels()[0].cursor = 1;
  run_action(app, Action::Open);
  EXPECT_EQ(app.panels()[0].path, l / "sub");
}

TEST_F(CommandsTest, FlagsAskForTheUserFlagsOfTheFileUnderTheCursor) {
  const auto l = root / "left";
  touch(l / "notes.txt");
  app.panels()[0].entries = {up(l)};
  run_action(app, Action::Flags);
  EXPECT_FALSE(app.screens().modal);  // ".." has no flags
  EXPECT_FALSE(app.input().status_line);

  app.panels()[0].entries = {file(l, "notes.txt")};
  run_action(app, Action::Flags);
  ASSERT_TRUE(app.screens().modal);
  const auto* prompt = app.screens().modal->as<modal::Prompt>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->title, "File flags");
  EXPECT_EQ(prompt->label, "User flags to set, the others are cleared (nodump uchg uappnd)");
  EXPECT_EQ(prompt->field, "");
  // target gives a pointer only if the stored callable is exactly a FlagsAnswer, so this checks
  // both what Enter will do and, through item, which file it will do it to.
  const auto* purpose = prompt->on_enter.target<FlagsAnswer>();
  ASSERT_NE(purpose, nullptr);
  EXPECT_EQ(purpose->item, l / "notes.txt");

  app.screens().modal.reset();
  // This name was never created on disk, unlike notes.txt, so the same action ends in a message
  // instead of a prompt.
  app.panels()[0].entries = {file(l, "gone.txt")};
  run_action(app, Action::Flags);
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.input().status_line, "File flags are for FreeBSD and macOS: here they cannot be changed");
}

// An App built as the program builds it.
class ProgramCommandsTest : public CommandsTest {
 protected:
  // Passes the program's own services to the fixture; the test below needs them because it checks
  // program_running_settings().
  ProgramCommandsTest() : CommandsTest(program_app_services()) {}
};

TEST_F(ProgramCommandsTest, DiskImagesTurnsTheSettingOnInTheFileAndTheProgram) {
  testing::ScopedEnv env;
  // Set before the action runs, so that the settings file it changes is the one under root.
  env.set("XDG_CONFIG_HOME", (root / "config").string());
  std::filesystem::create_directories(root / "config" / "quendral");
  touch(root / "config" / "quendral" / "config.toml", "# mine\n");
  testing::ScopedRunningSettings settings;
  // Starting from off means that finding it on afterwards is the action's doing.
  settings.disk_images(false);

  run_action(app, Action::DiskImages);
  EXPECT_TRUE(program_running_settings()->disk_images());
  EXPECT_TRUE(app.looks().config.archive.disk_images);
  std::ifstream in(root / "config" / "quendral" / "config.toml");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The user's own comment line must survive: the setting is added to the file's text, not written
  // over it.
  EXPECT_NE(text.find("# mine"), std::string::npos);
  EXPECT_NE(text.find("[archive]"), std::string::npos);
  EXPECT_NE(text.find("disk_images = true"), std::string::npos);
  ASSERT_TRUE(app.input().status_line);
  // The next step: open it (7-Zip found) or get 7-Zip first.
  const std::string& said = *app.input().status_line;
  EXPECT_TRUE(said.find("opens it like a folder") != std::string::npos || said.find("7-Zip") != std::string::npos)
      << said;
}

}  // namespace
}  // namespace quendral::testing_commands
