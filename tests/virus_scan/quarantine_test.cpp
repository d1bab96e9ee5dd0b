/*
 * Drives the dialog of virus findings with key presses and then checks what became of the files,
 * the quarantine directory, its log and the status line. No scan runs: open_findings builds the
 * result by hand, recording each file's identity at that moment. A test therefore writes its files
 * first, opens the findings, changes files if it wants a mismatch, picks a choice per row, and
 * presses Enter to carry the choices out. Refusals show up as a message dialog in place of the
 * findings.
 */
#include "core/fs/quarantine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/commands/dialog_keys.h"
#include "app/dialogs/message.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/virus_scan/virus_results_dialog.h"
#include "core/i18n/language.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The well-known EICAR test text; the tests compare it only as bytes, to tell a moved file from
// others. The doubled backslash is a single one in the file.
constexpr char kEicarLine[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

class QuarantineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare whole English sentences, so the language must not depend on the machine.
    set_language("en-GB");
    app.panels()[0].path = dir.path();
    app.panels()[1].path = dir.path();
  }
  fs::path write(const std::string& name, const std::string& text = kEicarLine) {
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    // The stream is a temporary that closes here, so an identity taken afterwards covers the full
    // contents.
    std::ofstream(p) << text;
    return p;
  }
  static FileIdentity identity_of(const fs::path& p) {
    // lstat describes a link itself and not the file it points to.
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return file_identity(st);
  }
  // The dialog as a scan leaves it, each file with its identity of then.
  void open_findings(const std::vector<fs::path>& files, const fs::path& quarantine) {
    VirusResultsView view;
    for (const fs::path& f : files) view.found.push_back({f, "Eicar-Signature", identity_of(f)});
    // Choice 0 leaves a file where it is, so a row that no key touches is not moved.
    view.choices.assign(files.size(), 0);
    view.quarantine_dir = quarantine;
    app.screens().modal.emplace(modal::VirusFindings(std::move(view)));
  }
  void key(char32_t c) { route_dialog_key(app, KeyChord{ChordKey::ch(c)}); }
  void key(ChordKey::Kind k) { route_dialog_key(app, KeyChord{ChordKey::named(k)}); }
  std::vector<std::string> log_lines(const fs::path& quarantine) {
    // A missing log gives no lines, just as an empty one does, because reading from a stream that
    // failed to open ends at once.
    std::ifstream in(quarantine / "quarantine.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // Declared before the App so that it is destroyed after it, and the App never outlives its
  // directory.
  testing::ScratchDir dir;
  App app;
};

TEST_F(QuarantineTest, QThenEnterLocksTheFileAwayAndLogsIt) {
  const fs::path found = write("eicar.com");
  // Neither this directory nor its parent exists yet; the first move has to create both.
  const fs::path quarantine = dir / "data" / "quarantine";
  open_findings({found}, quarantine);
  key(U'q');
  key(ChordKey::Kind::Enter);
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.input().status_line, "Done: in the bin: 0, in quarantine: 1, left as they were: 0");
  EXPECT_FALSE(fs::exists(found));
  std::vector<fs::path> inside;
  for (const auto& e : fs::directory_iterator(quarantine))
    if (e.path().filename() != "quarantine.log") inside.push_back(e.path());
  ASSERT_EQ(inside.size(), 1u);
  const std::string name = inside[0].filename().string();
  ASSERT_TRUE(name.ends_with("-eicar.com")) << name;
  // The last 10 characters are "-eicar.com", which the check above has made sure of; everything
  // before them must be digits.
  EXPECT_TRUE(std::all_of(name.begin(), name.end() - 10, [](char c) { return c >= '0' && c <= '9'; })) << name;
  // Only the owner may read the file, and nobody may write or run it.
  EXPECT_EQ(testing::mode_of(inside[0]), 0400u);
  const auto lines = log_lines(quarantine);
  ASSERT_EQ(lines.size(), 1u);
  // A log line is split at its tabs: the signature, the old path and the new path follow a first
  // field that is not compared here.
  std::vector<std::string> fields;
  std::stringstream split(lines[0]);
  for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
  ASSERT_EQ(fields.size(), 4u) << lines[0];
  EXPECT_EQ(fields[1], "Eicar-Signature");
  EXPECT_EQ(fields[2], found.string());
  EXPECT_EQ(fields[3], inside[0].string());
}

TEST_F(QuarantineTest, AFileChangedSinceTheScanIsLeftAlone) {
  const fs::path replaced = write("a.com");
  const fs::path grown = write("b.com");
  const fs::path linked = write("c.com");
  const fs::path kept = write("d.com");
  const fs::path quarantine = dir / "q";
  open_findings({replaced, grown, linked, kept}, quarantine);
  // Another file under the first name, more bytes in the second, a link in
  // place of the third; the fourth stays as it was and is left by choice.
  fs::remove(replaced);
  // The file system may give the new file the inode number that was just freed, so an equal number
  // alone would not prove it is the same file.
  write("a.com", "harmless now");
  std::ofstream(grown, std::ios::app) << "more";
  fs::remove(linked);
  // The link leads to a file with the very text that was found, so a check that followed it would
  // see matching contents.
  fs::create_symlink(kept, linked);
  // Each q marks the row under the cursor and Down goes to the next, which leaves the cursor on
  // the fourth row with its choice untouched.
  for (int row = 0; row < 3; ++row) {
    key(U'q');
    key(ChordKey::Kind::Down);
  }
  key(ChordKey::Kind::Enter);
  const auto* report = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->title, "Some files could not be moved");
  const std::string why = ": it is not the file that was found any more (it was replaced, moved or changed), so it "
                          "was left alone";
  for (const fs::path& p : {replaced, grown, linked})
    EXPECT_NE(report->text.find(p.string() + why), std::string::npos) << report->text;
  // symlink_status looks at the name itself, so the link counts as present without asking about
  // its target.
  for (const fs::path& p : {replaced, grown, linked, kept}) EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p;
  EXPECT_TRUE(log_lines(quarantine).empty());
}

TEST_F(QuarantineTest, NoFileInQuarantineIsEverReplaced) {
  const fs::path quarantine = dir / "q";
  const fs::path first = write("one/eicar.com");
  const fs::path second = write("two/eicar.com");
  // Names a move in the coming seconds could reach are taken already.
  fs::create_directories(quarantine);
  const std::time_t now = std::time(nullptr);
  // The names are built as a move builds them, seconds and then the file name, for five seconds
  // from now. The two found files also share a name, so they can collide with each other as well.
  for (std::time_t s = now; s < now + 5; ++s) std::ofstream(quarantine / (std::to_string(s) + "-eicar.com")) << "old";
  open_findings({first, second}, quarantine);
  key(U'q');
  key(ChordKey::Kind::Down);
  key(U'q');
  key(ChordKey::Kind::Enter);
  EXPECT_EQ(app.input().status_line, "Done: in the bin: 0, in quarantine: 2, left as they were: 0");
  // The names chosen for the moved files are not known beforehand, so they are told apart by
  // contents: five old files must survive next to two new ones.
  int old = 0, moved = 0;
  for (const auto& e : fs::directory_iterator(quarantine)) {
    if (e.path().filename() == "quarantine.log") continue;
    std::ifstream in(e.path());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text == "old") ++old;
    else if (text == kEicarLine) ++moved;
  }
  EXPECT_EQ(old, 5);
  EXPECT_EQ(moved, 2);
}

TEST_F(QuarantineTest, AQuarantineOnAnotherFileSystemGetsAVerifiedCopy) {
  struct stat shm {}, here {};
  // A rename cannot cross file systems, so the move must copy the file and then remove the
  // original. Equal device numbers would mean a plain rename was enough, and the test would prove
  // nothing.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no other file system at /dev/shm";
  testing::ScratchDir elsewhere("/dev/shm");
  const fs::path found = write("eicar.com");
  open_findings({found}, elsewhere / "quarantine");
  key(U'q');
  key(ChordKey::Kind::Enter);
  EXPECT_EQ(app.input().status_line, "Done: in the bin: 0, in quarantine: 1, left as they were: 0");
  EXPECT_FALSE(fs::exists(found));
  int copies = 0;
  for (const auto& e : fs::directory_iterator(elsewhere / "quarantine")) {
    if (e.path().filename() == "quarantine.log") continue;
    // Counting the files shows that no partial or second copy stays behind.
    ++copies;
    EXPECT_EQ(testing::mode_of(e.path()), 0400u);
    std::ifstream in(e.path());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), kEicarLine);
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(QuarantineTest, AFileWhoseScanKeptNoIdentityIsLeftAlone) {
  const fs::path found = write("eicar.com");
  VirusResultsView view;
  // open_findings always fills in an identity, so this finding is built by hand without one.
  // Having nothing to compare with must lead to a refusal, with its own wording, and not to a
  // move.
  view.found.push_back({found, "Eicar-Signature", std::nullopt});
  view.choices = {2};
  view.quarantine_dir = dir / "q";
  app.screens().modal.emplace(modal::VirusFindings(std::move(view)));
  key(ChordKey::Kind::Enter);
  const auto* report = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
  ASSERT_NE(report, nullptr);
  EXPECT_NE(report->text.find(found.string() + ": Quendral cannot tell for sure that it is the file that was found, so "
                                               "it was left alone"),
            std::string::npos)
      << report->text;
  EXPECT_TRUE(fs::exists(found));
}

TEST_F(QuarantineTest, LeavingEveryFileChangesNothing) {
  const fs::path found = write("eicar.com");
  open_findings({found}, dir / "q");
  key(U'q');
  // The n takes back the choice that q made on the same row.
  key(U'n');
  key(ChordKey::Kind::Enter);
  EXPECT_EQ(app.input().status_line, "Done: in the bin: 0, in quarantine: 0, left as they were: 1");
  EXPECT_TRUE(fs::exists(found));
  // The quarantine directory is not created when there is nothing to put in it.
  EXPECT_FALSE(fs::exists(dir / "q"));
}

}  // namespace
}  // namespace quendral
