/*
 * Checks what Enter does with the item under the cursor. Each test puts the active panel on an
 * item, either through a real listing in a scratch folder or with entries filled in by hand, then
 * calls open_item and reads the outcome from the app: the panel's path and cursor, the status
 * line, an open menu or a request for the terminal. The fixture puts a script in front of the
 * system's opener on PATH, so opening a file leaves a trace the tests can read. The last tests
 * cover the helpers that change folder, show an item and find the nearest existing path.
 */
#include "app/shell/open_item.h"

#include "app/commands/open_item_command.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "app/shell/archive_job_routes.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/panel_listing.h"
#include "tests/support/scratch.h"
#include "app/dialogs/menu.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/ui/file_panel.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::ScratchDir;

// An existing file is overwritten, which lets a test swap the opener script halfway. The execute
// right is added after the text is written, on top of the rights the file already has.
void write_item(const fs::path& p, const std::string& text = "x", bool executable = false) {
  std::ofstream(p) << text;
  if (executable) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
}

std::string read_item(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OpenItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // point_at searches the entries right after changing folder, so the listing has to arrive
    // within this wait.
    app.panels().listing_wait = 10s;
    fs::create_directories(dir / "sub" / "inner");
    write_item(dir / "notes.txt");
    write_item(dir / "run me.sh", "#!/bin/sh\necho ran\n", true);
    write_item(dir / "movie.mkv.001");
    write_item(dir / "movie.mkv.002");
    write_item(dir / "movie.mkv.003");
    write_item(dir / "SHA256SUMS");
    // A stand-in for the desktop's opener that records what it was given.
    fs::create_directories(dir / "bin");
    // printf '%s' adds no newline, so the file "opened", written beside the script, holds exactly
    // the path that was passed.
    write_item(dir / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n", true);
    // The scratch bin comes first so that its xdg-open is the one found; the system folders stay
    // for sh, dirname and zip.
    env.set("PATH", (dir / "bin").string() + ":/usr/bin:/bin").unset("TERMUX_VERSION").unset("PREFIX");
  }

  // The active panel on `folder` with the cursor on `name`.
  void point_at(const fs::path& folder, const std::string& name) {
    change_panel_folder(app, app.panels().active, folder);
    Panel& panel = app.panels().active_panel();
    for (std::size_t i = 0; i < panel.entries.size(); ++i)
      if (panel.entries[i].name == name) {
        panel.cursor = i;
        return;
      }
    // FAIL returns from this helper only: the calling test goes on, with the cursor wherever the
    // listing left it.
    FAIL() << name << " is not listed in " << folder;
  }

  // Members are destroyed in reverse order, so the app goes before the environment and the folder
  // it was using.
  ScratchDir dir;
  ScopedEnv env;
  App app;
};

TEST_F(OpenItemTest, FoldersAreEnteredAndGoingUpLandsOnTheFolderLeft) {
  point_at(dir.path(), "sub");
  open_item(app);
  EXPECT_EQ(app.panels().active_panel().path, dir / "sub");
  ASSERT_NE(app.panels().active_panel().current(), nullptr);

  // Opening ".." in sub/inner leads to sub, with the cursor on "inner", the folder just left,
  // instead of on the first row.
  point_at(dir / "sub" / "inner", "..");
  open_item(app);
  EXPECT_EQ(app.panels().active_panel().path, dir / "sub");
  ASSERT_NE(app.panels().active_panel().current(), nullptr);
  EXPECT_EQ(app.panels().active_panel().current()->name, "inner");
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
}

// A folder the user may read but not enter lists its names, their size
// and time unknown, as ls shows them; never an empty folder. The check
// needs a process without root's way past folder permissions: the test
// program runs it again that way (tests/unsearchable_folder.cmake).
TEST_F(OpenItemTest, AFolderThatMayBeReadButNotEnteredListsItsNames) {
  const fs::path shut = dir / "noexec";
  fs::create_directories(shut / "sub");
  write_item(shut / "b", "s\n");
  // Without the execute right the names can be read but nothing inside can be reached. The items
  // must therefore be made before this line.
  fs::permissions(shut, fs::perms::owner_read | fs::perms::owner_write);
  // Gives the rights back on every way out of the test, including a failed ASSERT or the skip
  // below, so that the scratch folder can be emptied.
  struct Reopen {
    fs::path folder;
    ~Reopen() { fs::permissions(folder, fs::perms::owner_all); }
  } reopen{shut};
  struct stat st {};
  if (::stat((shut / "b").c_str(), &st) == 0)
    GTEST_SKIP() << "this process looks into any folder (root): run without that power";

  point_at(dir.path(), "noexec");
  open_item(app);
  Panel& panel = app.panels().active_panel();
  ASSERT_EQ(panel.path, shut);
  EXPECT_FALSE(panel.listing_error) << *panel.listing_error;
  std::vector<std::string> names;
  for (const PanelEntry& e : panel.entries) names.push_back(e.name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"..", "sub", "b"}));
  ASSERT_EQ(panel.entries.size(), 3u);
  // "sub" is still known to be a folder although a stat inside this folder fails; for "b" the
  // facts are marked unknown.
  EXPECT_TRUE(panel.entries[1].is_dir);
  EXPECT_TRUE(panel.entries[2].facts_unknown);

  term::Buffer screen(term::Rect{0, 0, 60, 10});
  draw_panel(screen, app, app.panels().active, screen.area());
  std::string row;
  // Row 4 of the drawn panel is where "b", the third entry, is expected; its cells are joined into
  // one string to search for the name and the two question marks.
  for (uint16_t x = 0; x < screen.area().width; ++x) row += screen.at(x, 4).symbol;
  EXPECT_NE(row.find(" b "), std::string::npos) << row;
  EXPECT_NE(row.find("│        ?│?  "), std::string::npos) << row;
}

TEST_F(OpenItemTest, EnterOnAZipInsideAZipListsTheInnerZip) {
  env.set("XDG_CACHE_HOME", (dir / "cache").string());
  fs::create_directories(dir / "zips");
  write_item(dir / "zips" / "in.txt", "inner words");
  // The cd makes zip store bare names, so inner.zip sits at the top level of outer.zip and in.txt
  // at the top level of inner.zip.
  const std::string make = "cd '" + (dir / "zips").string() + "' && zip -q inner.zip in.txt && zip -q outer.zip inner.zip";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const fs::path outer = dir / "zips" / "outer.zip";
  // The outer archive's own path serves as a folder here; the inner one is then addressed by a
  // path that runs on through it.
  point_at(outer, "inner.zip");
  open_item(app);
  const Panel& panel = app.panels().active_panel();
  EXPECT_EQ(panel.path, outer / "inner.zip");
  std::vector<std::string> names;
  for (const PanelEntry& e : panel.entries) names.push_back(e.name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"..", "in.txt"}));
}

// Enter on a file named with each archive suffix lists the archive as a
// folder of its kind; other names that hold archives inside (an e-book, an
// office document, a RAR archive) are files, handed to the system's opener.
TEST_F(OpenItemTest, ArchiveNamesOpenAsTheirKindAndOtherNamesAsFiles) {
  env.set("XDG_CACHE_HOME", (dir / "cache").string());
  write_item(dir / "in.txt", "inside");
  fs::create_directories(dir / "archives");
  using K = ArchiveKind;
  // The order matters in one place: "a.7z" must come before "a.7z.001", which is made by copying
  // it.
  const std::pair<const char*, ArchiveKind> archives[] = {
      {"a.tar.gz", K::TarGz},  {"a.tgz", K::TarGz},   {"a.tar.bz2", K::TarBz2}, {"a.tbz2", K::TarBz2},
      {"a.tbz", K::TarBz2},    {"a.tar.xz", K::TarXz}, {"a.txz", K::TarXz},      {"a.tar.zst", K::TarZst},
      {"a.tzst", K::TarZst},   {"a.tar", K::Tar},     {"a.7z", K::SevenZ},      {"a.7z.001", K::SevenZ},
      {"a.zip", K::Zip},       {"a.jar", K::Zip},     {"a.apk", K::Zip},        {"a.nupkg", K::Zip},
      {"a.whl", K::Zip},       {"a.vsix", K::Zip},    {"a.cbz", K::Zip},        {"a.mbox", K::Mailbox},
  };
  for (const auto& [name, kind] : archives) {
    SCOPED_TRACE(name);
    const fs::path file = dir / "archives" / name;
    if (kind == K::Mailbox) {
      // A mailbox is written by hand as one message, begun by its "From " line.
      write_item(file, "From a@example.org Mon Jan  1 00:00:00 2024\nFrom: A <a@example.org>\nSubject: in\n\ninside\n");
    } else if (std::string_view(name) == "a.7z.001") {
      // One volume holds the whole 7z archive; the program packs no volumes.
      fs::copy_file(dir / "archives" / "a.7z", file);
    } else if (std::string_view(name) == "a.cbz") {
      UndoEntry undo;
      ASSERT_TRUE(pack_route({dir / "in.txt"}, dir / "comic.zip", std::nullopt, undo).failures.empty());
      // The archive is packed under a .zip name and renamed, so the .cbz suffix alone has to tell
      // its kind.
      fs::rename(dir / "comic.zip", file);
    } else {
      UndoEntry undo;
      ASSERT_TRUE(pack_route({dir / "in.txt"}, file, std::nullopt, undo).failures.empty());
    }
    point_at(dir / "archives", name);
    open_item(app);
    const Panel& panel = app.panels().active_panel();
    EXPECT_EQ(panel.path, file);
    const std::optional<ArchiveFile> opened = archive_file(file);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->kind, kind);
    std::vector<std::string> names;
    for (const PanelEntry& e : panel.entries) names.push_back(e.name.str());
    // One packed file or one message gives two rows with "..". The message's row name is left
    // unchecked.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "..");
    if (kind != K::Mailbox) {
      EXPECT_EQ(names[1], "in.txt");
    }
  }

  fs::create_directories(dir / "files");
  for (const char* name : {"book.epub", "letter.odt", "music.rar"}) {
    SCOPED_TRACE(name);
    UndoEntry undo;
    ASSERT_TRUE(pack_route({dir / "in.txt"}, dir / "inner.zip", std::nullopt, undo).failures.empty());
    // The content is a real zip in all three cases, which shows that the name decides and not the
    // bytes.
    fs::rename(dir / "inner.zip", dir / "files" / name);
    point_at(dir / "files", name);
    open_item(app);
    EXPECT_EQ(app.panels().active_panel().path, dir / "files");
    EXPECT_EQ(app.input().status_line, std::string("Opened ") + name);
    EXPECT_FALSE(archive_file(dir / "files" / name));
  }
}

TEST_F(OpenItemTest, AnExecutableRunsThroughShInItsFolderAndWaits) {
  point_at(dir.path(), "run me.sh");
  open_item(app);
  // get_if gives null when the request holds another kind, so the ASSERT below also proves that a
  // shell run was asked for.
  const ShellRequest* run = std::get_if<ShellRequest>(&app.input().terminal_request);
  ASSERT_NE(run, nullptr);
  // The quotes keep the name with its space one word, and "./" makes sh take the file from the
  // folder instead of searching PATH.
  EXPECT_EQ(run->command, "./'run me.sh'");
  EXPECT_EQ(run->folder, dir.path());
  EXPECT_FALSE(run->user_shell);
  EXPECT_TRUE(run->wait_for_enter);
}

TEST_F(OpenItemTest, APlainFileGoesToTheSystemOpener) {
  point_at(dir.path(), "notes.txt");
  open_item(app);
  EXPECT_EQ(app.input().status_line, "Opened notes.txt");
  // Read directly after open_item returns, so this holds only if the opener has finished by then.
  EXPECT_EQ(read_item(dir / "bin" / "opened"), (dir / "notes.txt").string());
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));

  // An opener that fails is reported in its own words.
  write_item(dir / "bin" / "xdg-open", "#!/bin/sh\necho 'no handler' >&2\nexit 3\n", true);
  // The cursor is still on notes.txt; only the script behind the opener has changed. The status
  // line carries what it wrote to stderr, not its exit code 3.
  open_item(app);
  EXPECT_EQ(app.input().status_line, "Could not open: no handler");
}

TEST_F(OpenItemTest, SplitPartsChecksumListsAndHistoryFilesAreRouted) {
  // The cursor is on the middle part on purpose: the menu must still count all three and drop the
  // number from the joined name.
  point_at(dir.path(), "movie.mkv.002");
  open_item(app);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Menu>());
  EXPECT_EQ(app.screens().modal->as<modal::Menu>()->entries.at(0).label, "Join 3 parts into movie.mkv");

  // A checksum list is handed back to be checked.
  app.screens().modal.reset();
  point_at(dir.path(), "SHA256SUMS");
  EXPECT_EQ(open_item(app), dir / "SHA256SUMS");
  EXPECT_FALSE(app.screens().modal);

  // Files of a commit are never opened or run; a hint says what to do.
  app.screens().modal.reset();
  // This folder does not exist on disk, so the panel is filled by hand. The entry is marked
  // executable to show that the history rule wins over running it.
  Panel& panel = app.panels().active_panel();
  panel.path = dir / "@history" / "abc123";
  panel.entries = {PanelEntry{.name = "tool", .is_executable = true, .place = (panel.path / "tool").string()}};
  panel.cursor = 0;
  open_item(app);
  EXPECT_EQ(app.input().status_line, "This is the file as it was at that commit: F3 shows it, F5 copies it out");
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
}

TEST_F(OpenItemTest, AFileOfAPackageListMovesThePanelToTheRealFile) {
  Panel& panel = app.panels().active_panel();
  panel.path = fs::path("/usr/bin/some-tool") / "@package";
  // The entry's place lies outside the panel's path; the panel must go to the folder of that
  // place, with the cursor on the file.
  panel.entries = {PanelEntry{.name = "notes.txt", .place = (dir / "notes.txt").string()}};
  panel.cursor = 0;
  open_item(app);
  EXPECT_EQ(app.panels().active_panel().path, dir.path());
  ASSERT_NE(app.panels().active_panel().current(), nullptr);
  EXPECT_EQ(app.panels().active_panel().current()->name, "notes.txt");
}

TEST_F(OpenItemTest, ChangingFolderDropsWhatBelongedToTheOldOne) {
  point_at(dir.path(), "notes.txt");
  // The reference stays good across the change of folder, which updates this same panel. The
  // values set below are leftovers that must not survive it.
  Panel& panel = app.panels().active_panel();
  panel.marks.insert((dir / "notes.txt").string());
  panel.marked_size = 1;
  panel.folder_sizes[(dir / "sub").string()] = 10;
  panel.package = "old";
  panel.first_shown = 3;
  change_panel_folder(app, app.panels().active, dir / "sub");
  EXPECT_TRUE(panel.marks.empty());
  EXPECT_EQ(panel.marked_size, 0u);
  EXPECT_TRUE(panel.folder_sizes.empty());
  EXPECT_FALSE(panel.package);
  EXPECT_EQ(panel.first_shown, 0u);
  ASSERT_NE(panel.current(), nullptr);
  EXPECT_EQ(panel.current()->name, "..");
}

TEST_F(OpenItemTest, ShowItemPutsTheCursorOnTheItemOrTheFirstRow) {
  show_item_in_panel(app, dir / "sub" / "inner");
  EXPECT_EQ(app.panels().active_panel().path, dir / "sub");
  ASSERT_NE(app.panels().active_panel().current(), nullptr);
  EXPECT_EQ(app.panels().active_panel().current()->name, "inner");

  // A missing item still moves the panel to its parent folder; with no such name listed, the
  // cursor goes to row 0.
  show_item_in_panel(app, dir / "missing");
  EXPECT_EQ(app.panels().active_panel().path, dir.path());
  EXPECT_EQ(app.panels().active_panel().cursor, 0u);

  // The root has no parent folder to show it in, so the panel stays where the previous call put
  // it.
  show_item_in_panel(app, "/");
  EXPECT_EQ(app.panels().active_panel().path, dir.path());
}

TEST_F(OpenItemTest, NearestExistingKindLooksUpwardsAndFollowsLinks) {
  fs::create_symlink(dir / "sub", dir / "to-sub");
  fs::create_symlink(dir / "gone", dir / "broken");
  struct Case {
    fs::path path;
    std::optional<mode_t> kind;  // nothing: an error
  };
  // For sub/no/such the search climbs past two missing names to the folder sub; for
  // notes.txt/below it stops at the regular file. A broken link is an error: the search does not
  // climb from it to the folder that holds it.
  const Case cases[] = {
      {dir / "notes.txt", S_IFREG},
      {dir / "sub" / "no" / "such", S_IFDIR},
      {dir / "notes.txt" / "below", S_IFREG},
      {dir / "to-sub", S_IFDIR},
      {dir / "broken", std::nullopt},
      {"relative-that-does-not-exist", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = nearest_existing_kind(c.path);
    // Checked first because value() is read only where a kind is expected. That kind is the file
    // type alone, without permission bits.
    ASSERT_EQ(got.ok(), c.kind.has_value());
    if (c.kind) {
      EXPECT_EQ(got.value(), *c.kind);
    }
  }
}

}  // namespace
}  // namespace quendral
