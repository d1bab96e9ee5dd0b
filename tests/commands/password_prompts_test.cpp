// The password prompts and the refusals under a catalog whose every text
// differs from the English one: entering a 7z with hidden names, copying out
// of a locked zip or 7z and viewing a locked member ask for the password, and
// the answer opens it; writing into a read-only place still refuses. The keys
// are pressed on the App as a person presses them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <span>
#include <sstream>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/file_operation_start.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/shell/jobs.h"
#include "app/shell/panel_info_jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/viewer/viewer_screen.h"
#include "core/archive/archive_write_lock.h"
#include "core/archive/listing_memory.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "core/i18n/tr.h"
#include "core/archive/winzip_aes.h"
#include "core/zip/zip_directory.h"
#include "tests/support/shell_script.h"
#include "tests/support/file_io.h"
#include "tests/support/pseudo_catalog.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Kind = ChordKey::Kind;

App app_keyed_by_default() {
  Result<KeyMap> keys = build_key_map(default_key_table());
  EXPECT_TRUE(keys.ok());
  return App(Looks(default_config(), keys.ok() ? *keys : KeyMap{}));
}

class PasswordPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    env.set("XDG_CACHE_HOME", (root / "cache").string()).set("XDG_DATA_HOME", (root / "data").string());
    fs::create_directories(root / "left");
    fs::create_directories(root / "right");
    put(root / "src" / "a.txt", "alpha words\n");
    // The file operations' own body (an App built without one runs it), run
    // at their start on the calling thread.
    app.jobs().set_launcher([](std::function<void()> body) { body(); });
    app.panels().listing_wait = std::chrono::seconds(10);
    app.panels()[1].path = root / "right";
    load_panel_listing(app, 1, std::nullopt);
  }

  static void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    testing::write_file(file, text);
  }

  // An archive in the left folder holding "a.txt", locked with "pw" by
  // someone else: this session does not know the password.
  fs::path locked_archive(const std::string& name, bool hide_names) {
    const fs::path archive = root / "left" / name;
    EXPECT_TRUE(create_archive_locked_in(root / "cache", archive, nullptr, {{"a.txt", root / "src" / "a.txt"}},
                                         std::string("pw"), hide_names));
    forget_archive_password(archive);
    return archive;
  }

  // The left panel, active, on `folder` with the cursor on `name`.
  void point_at(const fs::path& folder, const std::string& name) {
    app.panels().active = 0;
    Panel& panel = app.panels()[0];
    panel.path = folder;
    load_panel_listing(app, 0, name);
    const PanelEntry* at = panel.current();
    ASSERT_TRUE(at != nullptr && at->name == name) << name << " is not listed in " << folder;
  }

  void press(KeyChord key) {
    handle_key_event(app, key);
    app.jobs().pump(app);
  }
  void press(Kind key) { press(KeyChord{ChordKey::named(key)}); }
  void type(std::string_view text) {
    for (char c : text) press(KeyChord{ChordKey::ch(static_cast<unsigned char>(c))});
  }

  const modal::Prompt* prompt() const {
    return app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr;
  }
  // The password prompt is in front, asking with the catalog's `label_key`.
  void expect_password_prompt(const char* label_key) {
    const modal::Prompt* p = prompt();
    ASSERT_NE(p, nullptr) << app.input().status_line.value_or("") << " in " << app.panels()[0].path;
    EXPECT_EQ(p->title, tr("archive.locked_title"));
    EXPECT_EQ(p->label, tr(label_key));
  }

  // Declared first: the catalog outlives the App and its threads.
  testing::PseudoCatalog catalog;
  testing::ScratchDir scratch;
  fs::path root = scratch.path();
  testing::ScopedEnv env;
  App app = app_keyed_by_default();
};

TEST_F(PasswordPromptTest, TheCatalogChangesEveryText) {
  EXPECT_EQ(tr("archive.locked"), "\u27E6LOCKED: A PASSWORD IS NEEDED\u27E7");
  EXPECT_EQ(tr("archive.locked_title"), "\u27E6LOCKED ARCHIVE\u27E7");
}

// The listing of an archive slow to unlock (slow.7z) lands after the panel's
// wait, from the job pump: it asks all the same, and again after a wrong
// password.
TEST_F(PasswordPromptTest, EnteringASevenZipWithHiddenNamesAsksUntilThePasswordOpensIt) {
  for (const auto wait : {std::chrono::nanoseconds(std::chrono::seconds(10)), std::chrono::nanoseconds(0)}) {
    // An archive of its own: the one listed before is remembered unlocked.
    const std::string name = wait.count() == 0 ? "slow.7z" : "hidden.7z";
    SCOPED_TRACE(name);
    const fs::path archive = locked_archive(name, true);
    app.panels().listing_wait = std::chrono::seconds(10);
    point_at(root / "left", name);
    app.panels().listing_wait = wait;
    press(Kind::Enter);
    expect_password_prompt("archive.locked_label");

    type("no");
    press(Kind::Enter);
    expect_password_prompt("archive.locked_again");
    // The password that did not open it is not kept for anything else.
    EXPECT_FALSE(archive_password_for(archive, std::nullopt));

    type("pw");
    press(Kind::Enter);
    EXPECT_FALSE(app.screens().modal);
    const Panel& panel = app.panels()[0];
    EXPECT_EQ(panel.path, archive);
    ASSERT_EQ(panel.entries.size(), 2u);
    EXPECT_EQ(panel.entries[1].name, "a.txt");
  }
}

TEST_F(PasswordPromptTest, CopyingOutOfALockedArchiveAsksForThePasswordAndThenCopies) {
  for (const char* name : {"locked.zip", "locked.7z"}) {
    SCOPED_TRACE(name);
    fs::remove(root / "right" / "a.txt");
    const fs::path archive = locked_archive(name, false);
    point_at(archive, "a.txt");
    press(KeyChord{ChordKey::f(5)});
    ASSERT_NE(prompt(), nullptr);
    press(Kind::Enter);  // to the other panel's folder
    expect_password_prompt("archive.locked_label");
    EXPECT_FALSE(fs::exists(root / "right" / "a.txt"));

    type("pw");
    press(Kind::Enter);
    EXPECT_FALSE(app.screens().modal);
    EXPECT_EQ(testing::read_file(root / "right" / "a.txt"), "alpha words\n");
  }
}

TEST_F(PasswordPromptTest, ViewingALockedMemberAsksForThePasswordAndThenShowsIt) {
  const fs::path archive = locked_archive("locked.zip", false);
  point_at(archive, "a.txt");
  press(KeyChord{ChordKey::f(3)});
  expect_password_prompt("archive.locked_label");
  type("no");
  press(Kind::Enter);
  expect_password_prompt("archive.locked_again");
  type("pw");
  press(Kind::Enter);
  EXPECT_TRUE(app.screens().modal && app.screens().modal->is<modal::ViewerScreen>())
      << app.input().status_line.value_or("");
}

// A password that did not open a member is not kept: F5 afterwards asks
// afresh, and the password typed for the copy is the one it tries.
TEST_F(PasswordPromptTest, AWrongPasswordTypedForAMemberDoesNotStandInTheWayOfTheCopy) {
  for (const char* name : {"wrong.zip", "wrong.7z"}) {
    SCOPED_TRACE(name);
    fs::remove(root / "right" / "a.txt");
    const fs::path archive = locked_archive(name, false);
    point_at(archive, "a.txt");
    press(KeyChord{ChordKey::f(3)});
    expect_password_prompt("archive.locked_label");
    type("no");
    press(Kind::Enter);
    expect_password_prompt("archive.locked_again");
    press(Kind::Esc);
    ASSERT_FALSE(app.screens().modal);

    press(KeyChord{ChordKey::f(5)});
    ASSERT_NE(prompt(), nullptr);
    press(Kind::Enter);
    expect_password_prompt("archive.locked_label");
    type("pw");
    press(Kind::Enter);
    EXPECT_TRUE(prompt() == nullptr) << prompt()->label;
    EXPECT_EQ(testing::read_file(root / "right" / "a.txt"), "alpha words\n");
  }
}

// A password kept from earlier that no longer opens the archive (another
// archive came under its name) gives way to the one typed for the copy,
// which is kept from then on.
TEST_F(PasswordPromptTest, ThePasswordTypedForACopyIsTriedBeforeAKeptOne) {
  for (const char* name : {"again.zip", "again.7z"}) {
    SCOPED_TRACE(name);
    fs::remove(root / "right" / "a.txt");
    const fs::path archive = locked_archive(name, false);
    point_at(archive, "a.txt");
    press(KeyChord{ChordKey::f(3)});
    type("pw");
    press(Kind::Enter);
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::ViewerScreen>())
        << app.input().status_line.value_or("");
    press(Kind::Esc);
    ASSERT_FALSE(app.screens().modal);

    const fs::path other = root / "other" / name;
    fs::create_directories(other.parent_path());
    ASSERT_TRUE(create_archive_locked_in(root / "cache", other, nullptr, {{"a.txt", root / "src" / "a.txt"}},
                                         std::string("pw2"), false));
    fs::rename(other, archive);
    point_at(archive, "a.txt");
    press(KeyChord{ChordKey::f(5)});
    ASSERT_NE(prompt(), nullptr);
    press(Kind::Enter);
    expect_password_prompt("archive.locked_label");
    type("pw2");
    press(Kind::Enter);
    EXPECT_TRUE(prompt() == nullptr) << prompt()->label;
    EXPECT_EQ(testing::read_file(root / "right" / "a.txt"), "alpha words\n");

    // The member is viewed with it now, without a question.
    press(KeyChord{ChordKey::f(3)});
    EXPECT_TRUE(app.screens().modal && app.screens().modal->is<modal::ViewerScreen>())
        << app.input().status_line.value_or("");
    app.screens().modal.reset();
  }
}

// The text of the details dialog, or else of the status line.
std::string shown_result(App& app) {
  if (app.screens().modal && app.screens().modal->as<modal::Message>()) return app.screens().modal->as<modal::Message>()->text;
  return app.input().status_line.value_or("");
}

// A zip made by the zip tool in the left folder from root/src.
fs::path zip_made_by_tool(const fs::path& root, const std::string& name, const std::string& options) {
  const fs::path archive = root / "left" / name;
  const std::string command = "cd " + testing::single_quoted(root / "src") + " && zip -q " + options + " " +
                              testing::single_quoted(archive) + " a.txt";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return archive;
}

// A stored member whose bytes no longer match its checksum does not come out:
// no half-written file stays, and the details say the archive is damaged.
TEST_F(PasswordPromptTest, CopyingADamagedStoredMemberOutFailsAndLeavesNothing) {
  const fs::path archive = zip_made_by_tool(root, "damaged.zip", "-0");
  std::string bytes = testing::read_file(archive);
  const std::size_t at = bytes.find("alpha words");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'A';
  testing::write_file(archive, bytes);
  point_at(archive, "a.txt");
  press(KeyChord{ChordKey::f(5)});
  ASSERT_NE(prompt(), nullptr);
  press(Kind::Enter);
  EXPECT_FALSE(fs::exists(root / "right" / "a.txt"));
  const std::string shown = shown_result(app);
  EXPECT_NE(shown.find(tr("archive.zip_check_failed")), std::string::npos) << shown;
}

// One wrong password in 256 passes the old zip cipher's check byte; the
// member's checksum then refuses it, and the prompt asks again.
TEST_F(PasswordPromptTest, AWrongZipCryptoPasswordThatPassesTheCheckByteIsAskedAgain) {
  const fs::path archive = zip_made_by_tool(root, "crypto.zip", "-P pw");
  auto members = read_zip_directory(archive, 10);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 1u);
  const ZipMember& m = members->front();
  const std::uint8_t check =
      (m.flags & 8) ? static_cast<std::uint8_t>(m.dos_time >> 8) : static_cast<std::uint8_t>(m.crc >> 24);
  const std::string bytes = testing::read_file(archive);
  std::string wrong;
  for (int i = 0; i < 100000 && wrong.empty(); ++i) {
    const std::string candidate = "x" + std::to_string(i);
    std::string header = bytes.substr(m.data_at, 12);
    ZipCryptoDecoder decoder(candidate);
    decoder.decrypt(std::span(reinterpret_cast<std::uint8_t*>(header.data()), header.size()));
    if (static_cast<std::uint8_t>(header[11]) == check) wrong = candidate;
  }
  ASSERT_FALSE(wrong.empty());

  point_at(archive, "a.txt");
  press(KeyChord{ChordKey::f(5)});
  ASSERT_NE(prompt(), nullptr);
  press(Kind::Enter);
  expect_password_prompt("archive.locked_label");
  type(wrong);
  press(Kind::Enter);
  expect_password_prompt("archive.locked_again");
  EXPECT_FALSE(fs::exists(root / "right" / "a.txt"));
  type("pw");
  press(Kind::Enter);
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(testing::read_file(root / "right" / "a.txt"), "alpha words\n");
}

// A refusal is no password question: it says why in the catalog's words and
// nothing is written, whether the command refuses or its job does.
TEST_F(PasswordPromptTest, WritingIntoAReadOnlyPlaceStillRefuses) {
  const fs::path snapshot = root / "left" / ".zfs" / "snapshot" / "monday";
  put(snapshot / "notes.txt", "words\n");
  point_at(snapshot, "notes.txt");
  press(KeyChord{ChordKey::f(7)});
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.input().status_line, tr("zfs.read_only"));

  // A copy into the snapshot from the other panel.
  app.panels()[1].path = snapshot;
  load_panel_listing(app, 1, std::nullopt);
  put(root / "left" / "b.txt", "beta\n");
  point_at(root / "left", "b.txt");
  app.input().status_line.reset();
  press(KeyChord{ChordKey::f(5)});
  if (prompt()) press(Kind::Enter);
  EXPECT_FALSE(prompt()) << prompt()->label;
  EXPECT_FALSE(fs::exists(snapshot / "b.txt"));
  const std::string shown = app.screens().modal && app.screens().modal->as<modal::Message>()
                                ? app.screens().modal->as<modal::Message>()->text
                                : app.input().status_line.value_or("");
  EXPECT_NE(shown.find(tr("zfs.read_only")), std::string::npos) << shown;
}


// The methods `7zz l -slt` gives the file members of a zip, in their order.
std::vector<std::string> member_methods(const fs::path& zip) {
  std::vector<std::string> methods;
  std::istringstream lines(testing::command_output("7zz l -slt " + testing::single_quoted(zip)));
  bool folder = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Folder = ")) folder = line == "Folder = +";
    if (line.starts_with("Method = ") && !folder) methods.push_back(line.substr(9));
  }
  return methods;
}

// F8 in a zip made with the old zip encryption asks for its password, then
// writes each member it keeps again under AES-256, deflated: one so small
// that zip stored it, one zip deflated, and one whose name is no UTF-8,
// which keeps its bytes and so comes out under them.
TEST_F(PasswordPromptTest, DeletingFromAZipCryptoZipWritesTheOthersAgainDeflatedUnderAes) {
  std::string long_text;
  for (int i = 0; i < 2000; ++i) long_text += "line " + std::to_string(i) + " of a text that packs well\n";
  put(root / "src" / "z1.txt", "one\n");
  put(root / "src" / "z2.txt", "two\n");
  put(root / "src" / "long.txt", long_text);
  put(root / "src" / "caf\xe9.txt", "odd\n");
  const fs::path archive = root / "left" / "zc.zip";
  const std::string command = "cd " + testing::single_quoted(root / "src") + " && zip -q -P zpw " +
                              testing::single_quoted(archive) + " z1.txt z2.txt long.txt caf\xe9.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_EQ(member_methods(archive),
            (std::vector<std::string>{"ZipCrypto Store", "ZipCrypto Store", "ZipCrypto Deflate", "ZipCrypto Store"}));

  point_at(archive, "z2.txt");
  press(KeyChord{ChordKey::f(8)});
  press(Kind::Enter);  // yes, delete it
  expect_password_prompt("archive.locked_label");
  type("zpw");
  press(Kind::Enter);
  EXPECT_FALSE(app.screens().modal) << shown_result(app);

  EXPECT_EQ(member_methods(archive), std::vector<std::string>(3, "AES-256 Deflate"));
  const std::string zip = testing::single_quoted(archive);
  EXPECT_NE(testing::command_output("7zz t -pzpw " + zip).find("Everything is Ok"), std::string::npos);
  EXPECT_EQ(testing::command_output("7zz x -so -pzpw " + zip + " z1.txt"), "one\n");
  EXPECT_EQ(testing::command_output("7zz x -so -pzpw " + zip + " long.txt"), long_text);
  auto members = read_zip_directory(archive, 10);
  ASSERT_TRUE(members);
  std::vector<std::string> names;
  for (const ZipMember& m : *members) names.push_back(m.stored_name);
  EXPECT_EQ(names, (std::vector<std::string>{"z1.txt", "long.txt", "caf\xe9.txt"}));

  // 0xE9 is "Θ" in code page 437.
  point_at(archive, "caf\u0398.txt");
  press(KeyChord{ChordKey::f(5)});
  ASSERT_NE(prompt(), nullptr) << shown_result(app);
  press(Kind::Enter);
  EXPECT_EQ(testing::read_file(root / "right" / "caf\xe9.txt"), "odd\n") << shown_result(app);
}

}  // namespace
}  // namespace quendral
