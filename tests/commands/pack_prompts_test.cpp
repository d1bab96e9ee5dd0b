#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/commands/dialog_keys.h"
#include "app/commands/file_op_prompts.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/job_results.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "commands_fixture.h"
#include "core/platform/state_file.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral::testing_commands {
namespace {

// The pack chain: the name, then for zip and 7z the password twice. The
// operations it would start are recorded instead of run.
class PackPromptTest : public CommandsTest {
 protected:
  PackPromptTest()
      : CommandsTest(AppServices{.file_op_runner = [this](Sender<FileOpEvent> tx, FileOpRequest req) {
          if (run_for_real) return run_file_operation_job(std::move(tx), std::move(req));
          started.push_back(std::move(req));
        }, .file_kind_views = nullptr, .follow_config = {}, .engine_test = {}, .calendar_now = {}}) {}
  void SetUp() override {
    CommandsTest::SetUp();
    env.only_home((root / "home").string());
    run_jobs_inline();
    items = {root / "left/a.txt", root / "left/b.txt"};
    touch(items[0]);
    touch(items[1]);
  }
  modal::Prompt* prompt() { return app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr; }
  // Answers the open prompt as typing `text` and Enter would.
  void answer(const std::string& text) {
    ASSERT_NE(prompt(), nullptr);
    prompt()->field = text;
    route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  }
  // Packs the two items as the pack command does: both marked, `name` typed
  // into its prompt. The marks are gone again afterwards.
  void pack_as(const std::string& name) {
    Panel& panel = app.panels()[0];
    panel.entries = {file(root / "left", "a.txt"), file(root / "left", "b.txt")};
    panel.marks = {items[0].string(), items[1].string()};
    pack_command(app);
    panel.marks.clear();
    answer(name);
  }
  testing::ScopedEnv env;
  std::vector<std::filesystem::path> items;
  std::vector<FileOpRequest> started;
  bool run_for_real = false;  // the file-operation job's own body runs
};

TEST_F(PackPromptTest, ZipAsksThePasswordTwiceAndTarPacksAtOnce) {
  pack_as("  out.ZIP ");
  ASSERT_NE(prompt(), nullptr);
  EXPECT_EQ(prompt()->label, "Password (empty: none; kept in memory while the app runs, never saved):");
  EXPECT_EQ(prompt()->title, "Pack 2 items");
  answer("   ");  // spaces are a password
  ASSERT_NE(prompt(), nullptr);
  EXPECT_EQ(prompt()->label, "The password again:");
  answer("   ");
  app.jobs().pump(app);  // the room check, run at its start, has ended
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].kind, FileJobKind::Pack);
  EXPECT_EQ(started[0].target, root / "left/out.ZIP");
  EXPECT_EQ(started[0].password, std::optional<std::string>("   "));

  app.jobs().pump(app);  // the recorded job has ended
  pack_as("x.7z");
  answer("pw");
  answer("px");
  EXPECT_FALSE(prompt());
  EXPECT_EQ(app.input().status_line, "The passwords do not match");
  EXPECT_EQ(started.size(), 1u);

  pack_as("x.7z");
  answer("");
  app.jobs().pump(app);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].password, std::nullopt);

  pack_as("y.TAR.GZ");
  EXPECT_FALSE(prompt());
  app.jobs().pump(app);
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[2].target, root / "left/y.TAR.GZ");
}

// With the other panel inside an archive the proposed target lies inside
// it: the pack refuses before it starts, naming the archive, and nothing is
// written there or counted.
TEST_F(PackPromptTest, PackingIntoAPlaceInsideAnArchiveIsRefusedBeforeItStarts) {
  run_for_real = true;
  const std::filesystem::path archive = root / "right" / "sums.zip";
  const std::string command = "cd " + testing::single_quoted(root / "left") + " && zip -q " +
                              testing::single_quoted(archive) + " a.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string before = testing::read_file(archive);
  app.panels()[1].path = archive;
  Panel& panel = app.panels()[0];
  panel.entries = {file(root / "left", "a.txt"), file(root / "left", "b.txt")};
  panel.marks = {items[0].string(), items[1].string()};
  pack_command(app);
  ASSERT_NE(prompt(), nullptr);
  EXPECT_TRUE(prompt()->field.starts_with(archive.string() + "/")) << prompt()->field;
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  app.jobs().pump(app);
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.input().status_line, "An archive cannot be packed inside sums.zip: choose a folder outside it");
  EXPECT_EQ(testing::read_file(archive), before);
  for (const auto& entry : std::filesystem::directory_iterator(root / "right"))
    EXPECT_EQ(entry.path(), archive) << "left behind";
}

// An archive named in a folder that is not there: the details name that
// folder, never the temporary file the writer would have made in it, and
// nothing is made.
TEST_F(PackPromptTest, PackingIntoAFolderThatIsNotThereNamesTheFolder) {
  run_for_real = true;
  const std::filesystem::path missing = root / "right" / "nodir";
  for (const char* name : {"new.zip", "new.tar.gz", "new.7z"}) {
    app.screens().modal.reset();
    pack_as((missing / name).string());
    if (prompt()) answer("");  // no password
    for (int i = 0; i < 3; ++i) app.jobs().pump(app);
    ASSERT_TRUE(app.screens().modal && app.screens().modal->as<modal::Message>())
        << name << ": " << app.input().status_line.value_or("");
    const modal::Message& shown = *app.screens().modal->as<modal::Message>();
    EXPECT_NE(shown.text.find("The folder " + missing.string() + " does not exist"), std::string::npos)
        << shown.text;
    EXPECT_EQ(shown.text.find(".quendral-t"), std::string::npos) << shown.text;
    EXPECT_FALSE(std::filesystem::exists(missing)) << name;
  }
}

// A 7z that fills the disk fails as a whole: the details say the disk is
// full, of the archive, never of a member or of the temporary file, and
// nothing is counted as packed. A full disk is a small tmpfs, which only root
// can mount.
TEST_F(PackPromptTest, ASevenZipThatFillsTheDiskSaysTheDiskIsFullOfTheArchive) {
  if (::geteuid() != 0) GTEST_SKIP() << "a full disk needs a tmpfs of its own, which only root can mount";
  const std::filesystem::path full = root / "full";
  std::filesystem::create_directories(full);
  if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::filesystem::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{full};
  // Bytes that do not pack smaller.
  std::string noise(64 * 1024, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  testing::write_file(items[0], noise);
  testing::write_file(items[1], noise.substr(100) + noise.substr(0, 100));
  run_for_real = true;

  const std::filesystem::path archive = full / "sums.7z";
  pack_as(archive.string());
  answer("");  // no password
  for (int i = 0; i < 4; ++i) {
    app.jobs().pump(app);
    if (app.screens().modal && app.screens().modal->as<modal::Confirmation>())
      route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});  // go on though room is short
  }
  ASSERT_TRUE(app.screens().modal && app.screens().modal->as<modal::Message>()) << app.input().status_line.value_or("");
  const modal::Message& shown = *app.screens().modal->as<modal::Message>();
  EXPECT_EQ(shown.title, "Could not pack 2 items");
  EXPECT_EQ(shown.text.substr(0, shown.text.find('\n')), "The disk is full") << shown.text;
  EXPECT_NE(shown.text.find(archive.string() + ": The disk is full"), std::string::npos) << shown.text;
  EXPECT_EQ(shown.text.find("quendral-tmp"), std::string::npos) << shown.text;
  EXPECT_EQ(shown.text.find("a.txt"), std::string::npos) << shown.text;
  EXPECT_TRUE(std::filesystem::is_empty(full));
}

TEST_F(PackPromptTest, TheEndingTypedLastIsProposedNextTime) {
  app.panels()[0].entries = {file(root / "left", "a.txt")};
  app.panels()[0].cursor = 0;
  pack_command(app);
  ASSERT_NE(prompt(), nullptr);
  EXPECT_EQ(prompt()->field, (root / "right/a.zip").string());
  app.screens().modal.reset();

  pack_as("z.tgz");
  EXPECT_EQ(read_app_state().pack_ending, ".tar.gz");
  pack_command(app);
  ASSERT_NE(prompt(), nullptr);
  EXPECT_EQ(prompt()->field, (root / "right/a.tar.gz").string());
}

// An item whose name is not UTF-8, packed into the other panel's folder
// whose name is not UTF-8 either: the field shows both with U+FFFD, and
// the archive is named with their bytes, whichever ending Tab turned to;
// a name typed anew is taken as typed.
TEST_F(PackPromptTest, AnArchiveOfAnItemWhoseNameIsNotUtf8IsNamedWithItsBytes) {
  const std::filesystem::path odd = root / "dst\xe9";
  std::filesystem::create_directories(odd);
  app.panels()[1].path = odd;
  app.panels()[0].entries = {file(root / "left", "f\xf6to.txt")};
  app.panels()[0].cursor = 0;
  pack_command(app);
  ASSERT_NE(prompt(), nullptr);
  EXPECT_EQ(prompt()->field, (root / "dst\xEF\xBF\xBD" / "f\xEF\xBF\xBDto.zip").string());
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Tab)});
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Tab)});
  EXPECT_EQ(prompt()->field, (root / "dst\xEF\xBF\xBD" / "f\xEF\xBF\xBDto.tar").string());
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  app.jobs().pump(app);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].target, odd / "f\xf6to.tar");

  app.jobs().pump(app);
  app.panels()[0].entries = {file(root / "left", "f\xf6to.txt")};
  pack_command(app);
  answer((root / "left" / "new.tar").string());
  app.jobs().pump(app);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].target, root / "left" / "new.tar");
}

// A password typed for a zip is kept in memory only: after the real pack job
// has made the archive, no file of the home, the panels' folders or the
// program's caches holds its bytes (the archive holds only what AES made of it).
TEST_F(PackPromptTest, APasswordTypedForAZipIsNeverWrittenToAFile) {
  run_for_real = true;
  touch(items[0], "alpha\n");
  const std::string password = "Vq7-never-on-disk-3k";
  pack_as("sealed.zip");
  answer(password);
  answer(password);
  for (int i = 0; i < 500 && !std::filesystem::exists(root / "left/sealed.zip"); ++i) {
    app.jobs().pump(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  app.jobs().pump(app);
  ASSERT_TRUE(std::filesystem::exists(root / "left/sealed.zip")) << app.input().status_line.value_or("");
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(testing::read_file(e.path()).find(password), std::string::npos) << e.path();
  }
  EXPECT_GE(files, 3u);
}

}  // namespace
}  // namespace quendral::testing_commands
