// Archives made by the real tools, unpacked and rewritten through the keys.
// What comes out is the tree they packed: names byte for byte, kinds, link
// targets, bytes and permission bits (less the umask, set-id and sticky bits
// dropped), with the links that point out of the destination left out and
// counted. A rewrite never writes a member "/", so that GNU tar lists the result
// without a word. Ctrl+E on the archive, F5 out of it opened as a
// folder, F8, Shift+F6 and F5 into it are pressed on the App as a person
// presses them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/shell/action_menu.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/ui/panel_titles.h"
#include "app/viewer/viewer_screen.h"
#include "core/places/place_registry.h"
#include "core/base/utf8.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "core/i18n/tr.h"
#include "core/zip/zip_directory.h"
#include "tests/archive/image_fixture.h"
#include "tests/archive/made_archives.h"
#include "tests/support/file_io.h"
#include "tests/support/running_settings.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"
#include "tests/vcs/git_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Kind = ChordKey::Kind;

// One path of a tree as the comparison sees it.
struct TreeItem {
  char kind = '?';  // 'f' file, 'd' folder, 'l' link
  unsigned mode = 0;
  std::string content;  // a file's bytes, a link's target
  bool operator==(const TreeItem&) const = default;
};
using Tree = std::map<std::string, TreeItem>;

std::ostream& operator<<(std::ostream& out, const TreeItem& item) {
  return out << item.kind << " " << std::oct << item.mode << std::dec << " \"" << item.content << "\"";
}

// Every path below `folder`, links not followed.
Tree tree_of(const fs::path& folder) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    TreeItem item;
    if (S_ISLNK(st.st_mode)) {
      item.kind = 'l';
      item.content = fs::read_symlink(it->path()).native();
    } else {
      item.kind = S_ISDIR(st.st_mode) ? 'd' : 'f';
      item.mode = st.st_mode & 07777;
      if (S_ISREG(st.st_mode)) item.content = testing::read_file(it->path());
    }
    tree[it->path().native().substr(folder.native().size() + 1)] = item;
  }
  return tree;
}

// Each difference between two unpacked trees' names, kinds and contents
// (modes aside).
Tree without_modes(Tree tree) {
  for (auto& [path, item] : tree) item.mode = 0;
  return tree;
}

// Sets the process's umask for one test.
class UmaskForTest {
 public:
  explicit UmaskForTest(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskForTest() { ::umask(old_); }

 private:
  mode_t old_;
};

App app_with_the_default_key_map() {
  Result<KeyMap> keys = build_key_map(default_key_table());
  EXPECT_TRUE(keys.ok());
  return App(Looks(default_config(), keys.ok() ? *keys : KeyMap{}));
}

constexpr mode_t kTestUmask = 027;

struct ArchiveMaker {
  const char* name;
  const char* command;  // run in the source folder; {} is the archive
  bool odd_name;        // a name that is no UTF-8 comes back as it was packed
};

const ArchiveMaker kMakers[] = {
    {"t.tar", "tar cf {} pkg", true},
    {"t.tar.gz", "tar czf {} pkg", true},
    {"t.zip", "zip -qry {} pkg", false},
    {"t.7z", "7zz a -snl -bd {} pkg >/dev/null", false},
};

std::string with_archive(std::string command, const fs::path& archive) {
  command.replace(command.find("{}"), 2, testing::single_quoted(archive));
  return command;
}


class ArchiveTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    env.set("XDG_CACHE_HOME", (root / "cache").string()).set("XDG_DATA_HOME", (root / "data").string());
    fs::create_directories(root / "left");
    fs::create_directories(root / "right");
    app.jobs().set_launcher([](std::function<void()> body) { body(); });
    app.panels().listing_wait = std::chrono::seconds(10);
    app.panels()[1].path = root / "right";
    load_panel_listing(app, 1, std::nullopt);
  }

  // The packed tree, "pkg" below `folder`: scripts, private files and a private
  // folder, set-id bits, links within (to a file, along a chain, up and
  // down, to a folder) and two links that point out.
  void make_source(const fs::path& folder, bool with_odd_name) {
    const fs::path pkg = folder / "pkg";
    auto put = [&](const std::string& name, const std::string& text, mode_t mode) {
      fs::create_directories((pkg / name).parent_path());
      testing::write_file(pkg / name, text);
      ASSERT_EQ(::chmod((pkg / name).c_str(), mode), 0) << name;
    };
    put("DEBIAN/postinst", "#!/bin/sh\nexit 0\n", 0755);
    put("private.key", "secret\n", 0600);
    put("hidden/note", "only mine\n", 0644);
    ASSERT_EQ(::chmod((pkg / "hidden").c_str(), 0700), 0);
    put("bin/su-like", "set-id\n", 04755);
    put("shared/group", "sgid\n", 0664);
    ASSERT_EQ(::chmod((pkg / "shared").c_str(), 03777), 0);
    put("lib/libfoo.so.1.2.3", "library bytes\n", 0644);
    fs::create_symlink("libfoo.so.1.2.3", pkg / "lib/libfoo.so.1");
    fs::create_symlink("libfoo.so.1", pkg / "lib/libfoo.so");
    fs::create_symlink("../lib/./libfoo.so", pkg / "bin/tool");
    fs::create_symlink("lib", pkg / "libs");
    fs::create_symlink("../../../etc/passwd", pkg / "bin/outward");
    fs::create_symlink("/etc/passwd", pkg / "absolute");
    if (with_odd_name) put(std::string("caf\xff.txt"), "odd name\n", 0644);
    ASSERT_EQ(::chmod(pkg.c_str(), 0755), 0);
  }

  // What unpacking "pkg" gives: the source less the links that point out,
  // with the umask taken from every mode and no special bits.
  Tree expected_tree(const ArchiveMaker& maker) {
    Tree tree = tree_of(src / maker.name / "pkg");
    tree.erase("bin/outward");
    tree.erase("absolute");
    for (auto& [path, item] : tree)
      if (item.kind != 'l') item.mode &= 0777 & ~kTestUmask;
    return tree;
  }

  // Each archive in the left folder, made by its tool from a source of its
  // own.
  void make_all_archives() {
    for (const ArchiveMaker& maker : kMakers) {
      make_source(src / maker.name, maker.odd_name);
      run("cd " + testing::single_quoted(src / maker.name) + " && " +
          with_archive(maker.command, root / "left" / maker.name));
    }
  }

  void run(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The panel `side`, active, on `folder` with the cursor on `name`.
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

  modal::Prompt* prompt() { return app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr; }
  // Types `text` over the prompt's field and presses Enter.
  void answer(const std::string& text) {
    ASSERT_NE(prompt(), nullptr) << shown();
    prompt()->field = text;
    press(Kind::Enter);
  }
  std::string shown() const {
    if (app.screens().modal && app.screens().modal->as<modal::Message>())
      return app.screens().modal->as<modal::Message>()->text;
    return app.input().status_line.value_or("");
  }
  // The names of the left panel's rows, ".." aside.
  std::set<std::string> left_names() const {
    std::set<std::string> names;
    for (const PanelEntry& e : app.panels()[0].entries)
      if (!e.is_parent_row()) names.insert(e.name.str());
    return names;
  }

  // F5 (F6 to move), and Enter in its prompt, after Ctrl+A when `mark_all`:
  // what is marked, or the row under the cursor, to the right panel's folder.
  void send_right(int f, bool mark_all = false) {
    if (mark_all) {
      KeyChord ctrl_a{ChordKey::ch('a')};
      ctrl_a.ctrl = true;
      press(ctrl_a);
    }
    press(KeyChord{ChordKey::f(f)});
    ASSERT_NE(prompt(), nullptr) << shown();
    press(Kind::Enter);
  }
  void copy_with_f5() { send_right(5); }
  void copy_all_with_f5() { send_right(5, true); }
  void move_with_f6() { send_right(6); }
  // F5 of the entry under the cursor into the right panel's folder, emptied
  // first: what comes out is exactly `want`.
  void copy_to_right(const Tree& want) {
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    copy_with_f5();
    EXPECT_EQ(without_modes(tree_of(root / "right")), want) << shown();
    app.screens().modal.reset();
  }
  // F3 on the row under the cursor shows a file whose first line is
  // `text`; Esc closes the viewer.
  void view_shows(const std::string& text) {
    press(KeyChord{ChordKey::f(3)});
    const auto* viewer = app.screens().modal ? app.screens().modal->as<modal::ViewerScreen>() : nullptr;
    ASSERT_NE(viewer, nullptr) << shown();
    EXPECT_EQ(decoded_lines_range(viewer->viewer, 0, 1, 100), std::vector<std::string>{text});
    press(Kind::Esc);
  }
  // F3 on `listed` (a path below `place`) shows a file whose first line is
  // `text`; F5 of it brings it out as `stored` holding that line.
  void view_and_copy(const fs::path& place, const std::string& listed, const std::string& stored,
                     const std::string& text) {
    const fs::path path = listed;
    point_at(path.has_parent_path() ? place / path.parent_path() : place, path.filename().string());
    view_shows(text);
    copy_to_right(Tree{{stored, {'f', 0, text + "\n"}}});
  }
  // The same for the row `name` of the folder the left panel shows, the
  // cursor moved to it by keys.
  void view_and_copy_here(const std::string& name, const std::string& text) {
    move_cursor_to(name);
    view_shows(text);
    copy_to_right(Tree{{name, {'f', 0, text + "\n"}}});
  }

  // Ctrl+E on `archive` in the left folder, to the right panel's folder.
  void extract_with_ctrl_e(const std::string& archive) {
    point_at(root / "left", archive);
    KeyChord ctrl_e{ChordKey::ch('e')};
    ctrl_e.ctrl = true;
    press(ctrl_e);
    ASSERT_NE(prompt(), nullptr) << shown();
    press(Kind::Enter);
  }

  // Moves the left panel's cursor with Down to `name`.
  void move_cursor_to(const std::string& name) {
    Panel& panel = app.panels()[0];
    press(Kind::Home);
    for (std::size_t i = 0; i < panel.entries.size() && panel.current() && panel.current()->name != name; ++i)
      press(Kind::Down);
    ASSERT_TRUE(panel.current() && panel.current()->name == name) << name << " is not listed in " << panel.path;
  }
  // Enter on the folder `name` of the left panel.
  void enter_by_keys(const std::string& name) {
    move_cursor_to(name);
    press(Kind::Enter);
  }

  // A git repository at `repo` of one commit holding `files` (path and
  // text), with git's own settings and temporary files kept to the test;
  // the commit's short id.
  std::string committed_repository(const fs::path& repo,
                                   const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path tmp = root / "tmp";
    fs::create_directories(tmp);
    env.set("GIT_CONFIG_GLOBAL", "/dev/null").set("GIT_CONFIG_NOSYSTEM", "1").set("TMPDIR", tmp.string());
    fs::create_directories(repo);
    testing::git_in(repo, {"init", "-q", "-b", "main"});
    for (const auto& [path, text] : files) {
      fs::create_directories((repo / path).parent_path());
      testing::write_file(repo / path, text);
    }
    testing::git_in(repo, {"add", "-A"});
    testing::git_in(repo, {"commit", "-q", "-m", "First"});
    return testing::git_line(repo, {"rev-parse", "--short=7", "HEAD"});
  }

  // Ctrl+G in the git repository `repo` (its folder facts read first), then
  // Enter on the commit whose short id is `id`: the left panel in that
  // commit's folder, once it lists `awaited`.
  void open_commit_by_keys(const fs::path& repo, const std::string& id, const std::string& awaited) {
    Panel& left = app.panels()[0];
    auto pump_until = [&](const std::function<bool()>& done) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done() && std::chrono::steady_clock::now() < give_up) {
        app.jobs().pump(app);
        drain_listing_results(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return done();
    };
    auto listed = [&](const std::string& start) {
      for (const PanelEntry& e : left.entries)
        if (e.name.str().starts_with(start)) return e.name.str();
      return std::string();
    };
    point_at(repo, "docs");
    ASSERT_TRUE(pump_until([&] { return left.vcs != nullptr; }));
    press(Kind::Home);
    press(KeyChord{ChordKey::ch(U'g'), true, false, false});
    ASSERT_EQ(left.path, repo / "@history") << shown();
    ASSERT_TRUE(pump_until([&] { return !listed(id).empty(); })) << shown();
    enter_by_keys(listed(id));
    ASSERT_TRUE(pump_until([&] { return !listed(awaited).empty(); })) << left.path << ": " << shown();
  }

  // F5 on "pkg" in `archive` opened as a folder, to the right panel.
  void copy_out_with_f5(const std::string& archive) {
    point_at(root / "left" / archive, "pkg");
    copy_with_f5();
  }

  UmaskForTest mask{kTestUmask};
  testing::ScratchDir scratch;
  fs::path root = scratch.path();
  fs::path src = root / "src";
  testing::ScopedEnv env;
  App app = app_with_the_default_key_map();
};

// The folder Ctrl+E made in the right panel's folder for an archive.
fs::path only_folder_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path());
  EXPECT_EQ(found.size(), 1u) << folder;
  return found.empty() ? folder : found.front();
}

TEST_F(ArchiveTreeTest, CtrlEGivesThePackedTree) {
  make_all_archives();
  for (const ArchiveMaker& maker : kMakers) {
    SCOPED_TRACE(maker.name);
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    extract_with_ctrl_e(maker.name);
    const fs::path out = only_folder_in(root / "right");
    EXPECT_EQ(tree_of(out / "pkg"), expected_tree(maker)) << shown();
    // The two links that point out are counted in the report.
    EXPECT_NE(shown().find(tr_plural("archive.left_out_outside", 2)), std::string::npos) << shown();
  }
}

TEST_F(ArchiveTreeTest, F5OutOfTheOpenedArchiveGivesThePackedTree) {
  make_all_archives();
  for (const ArchiveMaker& maker : kMakers) {
    SCOPED_TRACE(maker.name);
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    copy_out_with_f5(maker.name);
    EXPECT_EQ(tree_of(root / "right" / "pkg"), expected_tree(maker)) << shown();
  }
}

// GNU tar agrees: what it unpacks as an ordinary user (umask applied, no
// set-id bits) is the tree the test expects, links that point out aside.
TEST_F(ArchiveTreeTest, GnuTarUnpacksTheExpectedTree) {
  const ArchiveMaker& tar = kMakers[0];
  make_source(src / tar.name, true);
  run("cd " + testing::single_quoted(src / tar.name) + " && tar cf " + testing::single_quoted(root / "g.tar") + " pkg");
  fs::create_directories(root / "gnu");
  run("tar -x --no-same-owner --no-same-permissions -f " + testing::single_quoted(root / "g.tar") + " -C " +
      testing::single_quoted(root / "gnu"));
  Tree gnu = tree_of(root / "gnu/pkg");
  gnu.erase("bin/outward");
  gnu.erase("absolute");
  for (auto& [path, item] : gnu) item.mode &= 0777;
  EXPECT_EQ(gnu, expected_tree(tar));
}

// A tar made of a folder's contents ("tar czf t.tar.gz -C src .") names its
// members "./", "./a.txt", ...: a rewrite keeps the top as "./" and never
// writes a member "/"; every other name keeps its "./" too, a renamed one
// and one copied in beside them take it, and the panel lists them without
// it.
TEST_F(ArchiveTreeTest, RewritesOfATarOfDotKeepItsNames) {
  struct Change {
    const char* what;
    std::function<void()> run;
    const char* gone;   // a member no longer listed
    const char* added;  // a member listed now
  };
  fs::path archive;
  const std::vector<Change> changes = {
      {"delete", [&] { point_at(archive, "a.txt"); press(KeyChord{ChordKey::f(8)}); press(Kind::Enter); }, "a.txt",
       nullptr},
      {"rename",
       [&] {
         point_at(archive, "a.txt");
         KeyChord shift_f6{ChordKey::f(6)};
         shift_f6.shift = true;
         press(shift_f6);
         answer("z.txt");
       },
       "a.txt", "z.txt"},
      {"copy in",
       [&] {
         app.panels()[1].path = archive;
         load_panel_listing(app, 1, std::nullopt);
         point_at(root / "left", "new.txt");
         press(KeyChord{ChordKey::f(5)});
         press(Kind::Enter);
       },
       nullptr, "new.txt"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    fs::remove_all(src);
    // An archive of its own: the listing of one that was there is remembered.
    archive = root / "left" / (std::string(change.what) + ".tar.gz");
    testing::write_file(root / "left" / "new.txt", "new\n");
    fs::create_directories(src / "sub");
    testing::write_file(src / "a.txt", "alpha\n");
    testing::write_file(src / "sub" / "b.txt", "beta\n");
    run("tar czf " + testing::single_quoted(archive) + " -C " + testing::single_quoted(src) + " .");
    change.run();
    const std::string listing = testing::command_output("tar tvzf " + testing::single_quoted(archive) + " 2>&1");
    const std::string names = testing::command_output("tar tzf " + testing::single_quoted(archive) + " 2>&1");
    EXPECT_EQ(listing.find("tar:"), std::string::npos) << listing;
    EXPECT_EQ(("\n" + names).find("\n/\n"), std::string::npos) << names;
    EXPECT_NE(("\n" + names).find("\n./\n"), std::string::npos) << names;
    EXPECT_NE(names.find("sub/b.txt"), std::string::npos) << names;
    if (change.gone) {
      EXPECT_EQ(names.find(change.gone), std::string::npos) << names;
    }
    if (change.added) {
      EXPECT_NE(names.find(change.added), std::string::npos) << names << shown();
    }
    std::istringstream lines(names);
    for (std::string name; std::getline(lines, name);) EXPECT_TRUE(name.starts_with("./")) << names;
    if (change.added) point_at(archive, change.added);
    point_at(archive / "sub", "b.txt");
  }
}

// Members whose paths climb out of the extraction folder are left out of
// Ctrl+E and counted, from a zip as from a tar; an absolute one comes out
// below the folder.
TEST_F(ArchiveTreeTest, CtrlECountsTheMembersThatPointOutside) {
  fs::create_directories(src);
  ASSERT_TRUE(testing::run_python(src, "import zipfile, tarfile, io\n"
                                       "names = ['../escape.txt', 'ok.txt', 'sub/../../escape2.txt', '/abs/etc.txt',\n"
                                       "         'dir/../../../../tmp/x/evil3.txt']\n"
                                       "with zipfile.ZipFile('trav.zip', 'w') as z:\n"
                                       "    for n in names:\n"
                                       "        i = zipfile.ZipInfo('x')\n"
                                       "        i.filename = n\n"
                                       "        z.writestr(i, 'x\\n')\n"
                                       "with tarfile.open('trav.tar', 'w') as t:\n"
                                       "    for n in names:\n"
                                       "        i = tarfile.TarInfo(n)\n"
                                       "        i.size = 2\n"
                                       "        t.addfile(i, io.BytesIO(b'x\\n'))\n"));
  for (const char* archive : {"trav.zip", "trav.tar"}) fs::copy_file(src / archive, root / "left" / archive);
  for (const char* archive : {"trav.zip", "trav.tar"}) {
    SCOPED_TRACE(archive);
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    app.screens().modal.reset();
    extract_with_ctrl_e(archive);
    const fs::path out = only_folder_in(root / "right");
    EXPECT_EQ(without_modes(tree_of(out)), (Tree{{"ok.txt", {'f', 0, "x\n"}},
                                                 {"abs", {'d', 0, ""}},
                                                 {"abs/etc.txt", {'f', 0, "x\n"}}}))
        << shown();
    EXPECT_NE(shown().find(tr_plural("archive.left_out_outside", 3)), std::string::npos) << shown();
    EXPECT_FALSE(fs::exists(root / "right" / "escape.txt"));
  }
}

// Alt+F5 onto an archive that stands there, and Ctrl+E where the folder it
// would make stands, are refused saying that the path exists.
TEST_F(ArchiveTreeTest, PackAndExtractOntoWhatStandsSayItExists) {
  fs::create_directories(src);
  testing::write_file(root / "left" / "a.txt", "alpha\n");
  testing::write_file(src / "b.txt", "beta\n");
  const fs::path packed = root / "right" / "packed.tar.gz";
  run("cd " + testing::single_quoted(src) + " && tar czf " + testing::single_quoted(packed) + " b.txt && zip -q " +
      testing::single_quoted(root / "left" / "t.zip") + " b.txt");
  const std::string before = testing::read_file(packed);
  point_at(root / "left", "a.txt");
  KeyChord alt_f5{ChordKey::f(5)};
  alt_f5.alt = true;
  press(alt_f5);
  answer(packed.string());
  EXPECT_NE(shown().find(tr("fileops.exists", {{"path", packed.string()}})), std::string::npos) << shown();
  EXPECT_EQ(testing::read_file(packed), before);

  app.screens().modal.reset();
  fs::create_directories(root / "right" / "t");
  extract_with_ctrl_e("t.zip");
  EXPECT_NE(shown().find(tr("fileops.exists", {{"path", (root / "right" / "t").string()}})), std::string::npos)
      << shown();
  EXPECT_TRUE(fs::is_empty(root / "right" / "t"));
}

// A container image unpacked with Ctrl+E and browsed: its symbolic links
// that stay inside come out as links (to a file, to a folder), the ones
// that point out (an absolute target, one climbing above the destination)
// are left out and counted; a folder whose every file an upper layer whited
// out stays, empty.
TEST_F(ArchiveTreeTest, AnImageComesOutWithItsLinksAndTheFoldersItEmptied) {
  using nlohmann::json;
  using testing::image_file;
  using testing::image_link;
  const fs::path image = root / "left" / "image.tar";
  const json spec = {
      {"format", "docker"},
      {"out", image.string()},
      {"tags", {"team/app:1"}},
      {"config", {{"os", "linux"}, {"architecture", "amd64"}}},
      {"layers",
       {{{"compress", "gzip"},
         {"entries",
          {image_file("usr/lib/libfoo.so.1.2", "library"), image_link("usr/lib/libfoo.so.1", "libfoo.so.1.2"),
           image_link("lib", "usr/lib"), image_file("usr/share/doc", "doc"),
           image_link("usr/share/absolute", "/usr/lib/libfoo.so.1.2"),
           image_link("usr/share/climbing", "../../../usr/lib/libfoo.so.1.2"), image_file("var/cache/a", "a"),
           image_file("var/cache/b", "b")}}},
        {{"compress", "gzip"}, {"entries", {image_file("var/cache/.wh.a", ""), image_file("var/cache/.wh.b", "")}}}}}};
  ASSERT_TRUE(testing::make_image(spec, root));

  // Browsing: the emptied folder is listed.
  point_at(image / "var", "cache");

  extract_with_ctrl_e("image.tar");
  const fs::path out = only_folder_in(root / "right");
  const Tree want = {
      {"lib", {'l', 0, "usr/lib"}},
      {"usr", {'d', 0, ""}},
      {"usr/lib", {'d', 0, ""}},
      {"usr/lib/libfoo.so.1", {'l', 0, "libfoo.so.1.2"}},
      {"usr/lib/libfoo.so.1.2", {'f', 0, "library"}},
      {"usr/share", {'d', 0, ""}},
      {"usr/share/doc", {'f', 0, "doc"}},
      {"var", {'d', 0, ""}},
      {"var/cache", {'d', 0, ""}},
  };
  EXPECT_EQ(without_modes(tree_of(out)), want) << shown();
  EXPECT_NE(shown().find(tr_plural("archive.left_out_outside", 2)), std::string::npos) << shown();
}

// Names of a zip made by Info-ZIP zip on Linux that are no UTF-8 come out
// as unzip writes them there: the stored bytes, less the control bytes and
// 0xFF that unzip leaves out. The panel shows them read as code page 437.
TEST_F(ArchiveTreeTest, ZipNamesThatAreNoUtf8ComeOutAsUnzipWritesThem) {
  const fs::path pkg = src / "pkg";
  fs::create_directories(pkg / "d\x81r");
  for (const std::string name : {"caf\xe9.txt", "d\x81r/\x82t\x82", "end\xff.txt", "ctl\x01\xe9", "plain.txt"})
    testing::write_file(pkg / name, name + "\n");
  const fs::path archive = root / "left" / "names.zip";
  run("cd " + testing::single_quoted(src) + " && zip -qry " + testing::single_quoted(archive) + " pkg");
  run("unzip -q " + testing::single_quoted(archive) + " -d " + testing::single_quoted(root / "unzipped"));
  const Tree unzipped = without_modes(tree_of(root / "unzipped"));
  ASSERT_TRUE(unzipped.contains("pkg/caf\xe9.txt")) << testing::command_output("ls " + testing::single_quoted(root / "unzipped/pkg"));

  extract_with_ctrl_e("names.zip");
  EXPECT_EQ(without_modes(tree_of(only_folder_in(root / "right"))), unzipped) << shown();

  fs::remove_all(root / "right");
  fs::create_directories(root / "right");
  copy_out_with_f5("names.zip");
  EXPECT_EQ(without_modes(tree_of(root / "right")), unzipped) << shown();

  // 0x81 is "ü" and 0x82 "é" in code page 437.
  point_at(root / "left" / "names.zip" / "pkg", "d\u00fcr");
  point_at(root / "left" / "names.zip" / "pkg" / "d\u00fcr", "\u00e9t\u00e9");
}

// An archive whose name is not UTF-8, unpacked into the other panel's
// folder whose name is not UTF-8 either: the folder it gets is named with
// the archive's bytes, inside that very folder, though the field shows
// both with U+FFFD.
TEST_F(ArchiveTreeTest, CtrlEOfAnArchiveWhoseNameIsNotUtf8MakesItsFolderUnderTheSameBytes) {
  const fs::path odd = root / "r\xe9sultats";
  fs::create_directories(odd);
  app.panels()[1].path = odd;
  load_panel_listing(app, 1, std::nullopt);
  fs::create_directories(src);
  testing::write_file(src / "note.txt", "words\n");
  run("cd " + testing::single_quoted(src) + " && tar -cf " + testing::single_quoted(root / "left" / "f\xf6tos.tar") +
      " note.txt");
  extract_with_ctrl_e("f\xf6tos.tar");
  EXPECT_FALSE(fs::exists(root / "r\xEF\xBF\xBDsultats"));
  EXPECT_EQ(testing::tree_below(odd), (std::vector<std::string>{"f\xf6tos/", "f\xf6tos/note.txt"})) << shown();
}

// Members of such a zip copied out by themselves, one or several marked
// ones (files and a folder), come out under the bytes unzip writes as well,
// not under the names the panel shows them by.
TEST_F(ArchiveTreeTest, ZipMembersCopiedOutByThemselvesKeepTheNameBytesUnzipWrites) {
  const fs::path pkg = src / "pkg";
  fs::create_directories(pkg / "d\x81r");
  for (const std::string name : {"d\x81r.txt", "\x82t\x82.txt", "d\x81r/\x82t\x82", "plain.txt"})
    testing::write_file(pkg / name, name + "\n");
  const fs::path archive = root / "left" / "names.zip";
  run("cd " + testing::single_quoted(pkg) + " && zip -qry " + testing::single_quoted(archive) + " .");
  run("unzip -qo " + testing::single_quoted(archive) + " -d " + testing::single_quoted(root / "unzipped"));
  const Tree unzipped = without_modes(tree_of(root / "unzipped"));
  ASSERT_TRUE(unzipped.contains("d\x81r/\x82t\x82")) << testing::command_output("ls " + testing::single_quoted(root / "unzipped"));
  // What unzip wrote of the names the panel shows (0x81 is "ü" and 0x82 "é" in code page 437).
  auto unzipped_below = [&](const std::vector<std::string>& names) {
    Tree want;
    for (const auto& [path, item] : unzipped)
      for (const std::string& name : names)
        if (path == name || path.starts_with(name + "/")) want[path] = item;
    return want;
  };
  auto empty_right = [&] {
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
  };

  // One file.
  empty_right();
  point_at(archive, "d\u00fcr.txt");
  copy_with_f5();
  EXPECT_EQ(without_modes(tree_of(root / "right")), unzipped_below({"d\x81r.txt"})) << shown();

  // One folder.
  empty_right();
  point_at(archive, "d\u00fcr");
  copy_with_f5();
  EXPECT_EQ(without_modes(tree_of(root / "right")), unzipped_below({"d\x81r"})) << shown();

  // A folder and two files marked: they come out of the zip in one pass.
  empty_right();
  for (const char* name : {"d\u00fcr", "d\u00fcr.txt", "\u00e9t\u00e9.txt"}) {
    point_at(archive, name);
    press(Kind::Insert);
  }
  copy_with_f5();
  EXPECT_EQ(without_modes(tree_of(root / "right")), unzipped_below({"d\x81r", "d\x81r.txt", "\x82t\x82.txt"}))
      << shown();
}

// Alt+F5 on a folder whose names go beyond ASCII, and F5 of one more file
// into the zip it made: a name that is UTF-8 is stored with the flag that
// says so, one that is not keeps its bytes without it (the rewrite takes
// the flag off a kept name that is not), so that other readers open the
// zip (Python's zipfile refuses a name flagged as UTF-8 that is not) and
// read each name as the panel lists it: UTF-8, else code page 437. F5
// copies them back out as unzip writes them, a name beyond UTF-8 under its
// bytes, less the 0xFF unzip leaves out.
TEST_F(ArchiveTreeTest, PackedNamesThatAreNoUtf8KeepTheirBytesWithoutTheUtf8Flag) {
  struct Name {
    std::string on_disk;  // below bb/, or beside it for the one copied in
    std::string listed;   // as the panel lists the member
    std::string out;      // as F5 copies it out
    bool utf8_flag;
  };
  // 0xE9 is "Θ" and 0xFF a no-break space in code page 437.
  const Name packed[] = {
      {"plain.txt", "plain.txt", "plain.txt", false},
      {"gr\u00f6\u00dfe.txt", "gr\u00f6\u00dfe.txt", "gr\u00f6\u00dfe.txt", true},
      {"r\xe9sum\xe9.txt", "r\u0398sum\u0398.txt", "r\xe9sum\xe9.txt", false},
      {"bad\xffname.txt", "bad\u00a0name.txt", "badname.txt", false},
  };
  const Name copied_in = {"caf\xe9.txt", "caf\u0398.txt", "caf\xe9.txt", false};
  fs::create_directories(root / "left" / "bb");
  for (const Name& n : packed) testing::write_file(root / "left" / "bb" / n.on_disk, n.on_disk + "\n");
  testing::write_file(root / "left" / copied_in.on_disk, copied_in.on_disk + "\n");
  fs::create_directories(root / "zips");
  const fs::path archive = root / "zips" / "bb.zip";

  // Each file member's stored name, and whether it is flagged as UTF-8.
  auto utf8_flags = [&] {
    std::map<std::string, bool> flagged;
    auto members = read_zip_directory(archive, 100);
    EXPECT_TRUE(members) << shown();
    if (members)
      for (const ZipMember& m : *members)
        if (!m.stored_name.ends_with('/')) flagged[m.stored_name] = (m.flags & 0x800) != 0;
    return flagged;
  };
  std::map<std::string, bool> want;
  for (const Name& n : packed) want["bb/" + n.on_disk] = n.utf8_flag;

  point_at(root / "left", "bb");
  KeyChord alt_f5{ChordKey::f(5)};
  alt_f5.alt = true;
  press(alt_f5);
  answer(archive.string());
  answer("");  // no password
  ASSERT_TRUE(fs::exists(archive)) << shown();
  EXPECT_EQ(utf8_flags(), want);

  // Every name beyond ASCII flagged as UTF-8, as an earlier version wrote
  // them: the rewrite that F5 into the zip makes mends the flags it kept.
  std::string bytes = testing::read_file(archive);
  for (const auto& [signature, name_length_at, name_at, flags_at] :
       {std::tuple{std::string("PK\x01\x02"), 28, 46, 8}, std::tuple{std::string("PK\x03\x04"), 26, 30, 6}})
    for (std::size_t at = 0; (at = bytes.find(signature, at)) != std::string::npos; at += 4) {
      const std::size_t length = static_cast<unsigned char>(bytes[at + name_length_at]) |
                                 static_cast<unsigned char>(bytes[at + name_length_at + 1]) << 8;
      if (!is_ascii(bytes.substr(at + name_at, length))) bytes[at + flags_at + 1] |= 0x08;
    }
  testing::write_file(archive, bytes);
  app.panels()[1].path = archive;
  load_panel_listing(app, 1, std::nullopt);
  point_at(root / "left", copied_in.on_disk);
  copy_with_f5();
  want[copied_in.on_disk] = copied_in.utf8_flag;
  EXPECT_EQ(utf8_flags(), want);

  // Python reads a name without the flag in code page 437: encoded back, the
  // names are the stored bytes.
  ASSERT_TRUE(testing::run_python(root, "import zipfile\n"
                                        "with zipfile.ZipFile('zips/bb.zip') as z:\n"
                                        "    names = [i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
                                        "             for i in z.infolist() if not i.is_dir()]\n"
                                        "open('names', 'wb').write(b''.join(n + b'\\n' for n in sorted(names)))\n"));
  std::string python_names;
  for (const auto& [stored, flag] : want) python_names += stored + "\n";
  EXPECT_EQ(testing::read_file(root / "names"), python_names);

  for (const Name& n : packed) point_at(archive / "bb", n.listed);
  point_at(archive, copied_in.listed);

  // Out again, to the right panel's folder, as unzip writes them.
  app.panels()[1].path = root / "right";
  load_panel_listing(app, 1, std::nullopt);
  for (const char* name : {"bb", copied_in.listed.c_str()}) {
    point_at(archive, name);
    press(Kind::Insert);
  }
  copy_with_f5();
  Tree out = {{"bb", {'d', 0, ""}}, {copied_in.out, {'f', 0, copied_in.on_disk + "\n"}}};
  for (const Name& n : packed) out["bb/" + n.out] = {'f', 0, n.on_disk + "\n"};
  EXPECT_EQ(without_modes(tree_of(root / "right")), out) << shown();
  run("unzip -q " + testing::single_quoted(archive) + " -d " + testing::single_quoted(root / "unzipped"));
  EXPECT_EQ(without_modes(tree_of(root / "unzipped")), out);
}

// Members of a tar whose names are no UTF-8 (a GNU name, one in a folder,
// a pax name) are listed with U+FFFD for what is broken; F3 shows each and
// F5 copies each out under the bytes it was packed with, as tar writes it.
TEST_F(ArchiveTreeTest, TarMembersNamedInNoUtf8AreShownAndCopiedUnderTheirBytes) {
  const fs::path pkg = src / "pkg";
  fs::create_directories(pkg / "dir\xe9");
  testing::write_file(pkg / "caf\xe9.txt", "x\n");
  testing::write_file(pkg / "dir\xe9" / "in.txt", "y\n");
  run("cd " + testing::single_quoted(pkg) + " && tar --format=gnu -cf ../gnu.tar * && gzip -k ../gnu.tar");
  ASSERT_TRUE(testing::run_python(src, "import tarfile, io\n"
                                       "with tarfile.open('pax.tar', 'w', format=tarfile.PAX_FORMAT) as t:\n"
                                       "    i = tarfile.TarInfo(b'bad\\xff\\xfename.txt'.decode('utf-8', 'surrogateescape'))\n"
                                       "    i.size = 2\n"
                                       "    t.addfile(i, io.BytesIO(b'z\\n'))\n"));
  struct Case {
    const char* archive;
    std::string listed;  // the panel's name, folder/name
    std::string stored;  // the bytes it comes out under
    const char* text;    // the first line of the file
  };
  const Case cases[] = {
      {"gnu.tar", "caf\ufffd.txt", "caf\xe9.txt", "x"},
      {"gnu.tar", "dir\ufffd/in.txt", "dir\xe9/in.txt", "y"},
      {"gnu.tar.gz", "dir\ufffd/in.txt", "dir\xe9/in.txt", "y"},
      {"pax.tar", "bad\ufffd\ufffdname.txt", "bad\xff\xfename.txt", "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + ": " + c.stored);
    const fs::path archive = root / "left" / c.archive;
    if (!fs::exists(archive)) fs::copy_file(src / c.archive, archive);
    const fs::path listed = c.listed;
    const fs::path folder = listed.has_parent_path() ? archive / listed.parent_path() : archive;
    point_at(folder, listed.filename().string());
    press(KeyChord{ChordKey::f(3)});
    const auto* viewer = app.screens().modal ? app.screens().modal->as<modal::ViewerScreen>() : nullptr;
    ASSERT_NE(viewer, nullptr) << shown();
    EXPECT_EQ(decoded_lines_range(viewer->viewer, 0, 1, 100), std::vector<std::string>{c.text});
    press(Kind::Esc);

    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    copy_with_f5();
    const fs::path stored = c.stored;
    EXPECT_EQ(testing::read_file(root / "right" / stored.filename()), std::string(c.text) + "\n") << shown();
    app.screens().modal.reset();
  }

  // The folder comes out whole under its own bytes.
  fs::remove_all(root / "right");
  fs::create_directories(root / "right");
  point_at(root / "left" / "gnu.tar", "dir\ufffd");
  copy_with_f5();
  EXPECT_EQ(without_modes(tree_of(root / "right")),
            (Tree{{"dir\xe9", {'d', 0, ""}}, {"dir\xe9/in.txt", {'f', 0, "y\n"}}}))
      << shown();
}

// Names of one folder of a tar, or of a disk image, that would list alike
// (x\xfe, x\xff and a UTF-8 x\uFFFD; the folders g\xfe and g\xff) are each
// a row of their own under their own bytes, which the panel draws with
// U+FFFD all the same: F3 shows each and F5 copies each out by itself, and
// F5 of their folder brings out all of them. A name that lists like no
// other keeps its U+FFFD.
TEST_F(ArchiveTreeTest, MembersWhoseNamesListAlikeStayApart) {
  testing::ScopedRunningSettings settings;
  settings.disk_images(true);
  const fs::path tree = src / "alike";
  const Tree files = {{"d/bad\xff\xfename.txt", {'f', 0, "bad\n"}}, {"d/x\xfe", {'f', 0, "fe\n"}},
                      {"d/x\xff", {'f', 0, "ff\n"}},                {"d/x\ufffd", {'f', 0, "fffd\n"}},
                      {"g\xfe/in.txt", {'f', 0, "g-fe\n"}},          {"g\xff/in.txt", {'f', 0, "g-ff\n"}}};
  for (const auto& [name, item] : files) {
    fs::create_directories((tree / name).parent_path());
    testing::write_file(tree / name, item.content);
  }
  for (const auto& [made, mode] : {std::pair{"t.tar", "w"}, std::pair{"t.tar.gz", "w:gz"}})
    ASSERT_TRUE(testing::run_python(src, "import os, tarfile\n"
                                         "os.chdir('alike')\n"
                                         "with tarfile.open('" + (root / "left" / made).string() + "', '" + mode +
                                              "', format=tarfile.GNU_FORMAT,\n"
                                              "                  encoding='utf-8', errors='surrogateescape') as t:\n"
                                              "    for name in sorted(os.listdir('.')):\n"
                                              "        t.add(name)\n"));
  run("mkfs.ext4 -q -d " + testing::single_quoted(tree) + " " + testing::single_quoted(root / "left" / "t.img") +
      " 4M >/dev/null");
  const std::pair<std::string, std::string> alike[] = {{"x\xfe", "fe"}, {"x\xff", "ff"}, {"x\ufffd", "fffd"}};
  for (const char* made : {"t.tar", "t.tar.gz", "t.img"}) {
    SCOPED_TRACE(made);
    const fs::path archive = root / "left" / made;
    point_at(root / "left", made);
    press(Kind::Enter);
    ASSERT_EQ(app.panels()[0].path, archive) << shown();
    // The rows, less what an ext4 file system keeps for itself.
    auto rows = [&] {
      std::set<std::string> names = left_names();
      names.erase("lost+found");
      names.erase("[SYS]");
      return names;
    };
    EXPECT_EQ(rows(), (std::set<std::string>{"d", "g\xfe", "g\xff"}));
    for (const char* g : {"g\xfe", "g\xff"}) {
      SCOPED_TRACE(g);
      const std::string in = std::string(g) + "/in.txt";
      view_and_copy(archive, in, "in.txt", files.at(in).content.substr(0, 4));
      point_at(archive, g);
      copy_to_right(Tree{{g, {'d', 0, ""}}, {in, files.at(in)}});
    }

    point_at(root / "left", made);
    press(Kind::Enter);
    enter_by_keys("d");
    EXPECT_EQ(rows(), (std::set<std::string>{"bad\ufffd\ufffdname.txt", "x\xfe", "x\xff", "x\ufffd"}));
    for (const auto& [name, text] : alike) {
      SCOPED_TRACE(name);
      view_and_copy_here(name, text);
    }
    view_and_copy(archive, "d/bad\ufffd\ufffdname.txt", "bad\xff\xfename.txt", "bad");

    Tree whole_d = {{"d", {'d', 0, ""}}};
    for (const auto& [name, item] : files)
      if (name.starts_with("d/")) whole_d[name] = item;
    point_at(archive, "d");
    copy_to_right(whole_d);

    if (std::string_view(made) == "t.img") continue;  // read-only
    // F8 on one of them takes that member alone out of the archive.
    point_at(archive / "d", "x\xff");
    press(KeyChord{ChordKey::f(8)});
    press(Kind::Enter);
    const fs::path out = root / "out" / made;
    fs::create_directories(out);
    run("tar xf " + testing::single_quoted(archive) + " -C " + testing::single_quoted(out));
    Tree kept = {{"d", {'d', 0, ""}}, {"g\xfe", {'d', 0, ""}}, {"g\xff", {'d', 0, ""}}};
    for (const auto& [name, item] : files)
      if (name != "d/x\xff") kept[name] = item;
    EXPECT_EQ(without_modes(tree_of(out)), kept) << shown();
  }
}

// A zip name stored without the UTF-8 flag is read as code page 437, so
// "\x84.txt" reads "ä.txt", as does "ä.txt" stored as UTF-8 beside it; the
// folders "\x84" and "ä" likewise. Whether the zip was made on Unix
// (Info-ZIP) or elsewhere, each is a row of its own, the code page 437 one
// under its stored bytes: F3 shows each its own bytes, F5 brings each out by
// itself and with the rest of the zip, and F8 of one leaves the other.
TEST_F(ArchiveTreeTest, ZipNamesThatReadAlikeInCodePage437StayApart) {
  const Tree files = {{"\x84.txt", {'f', 0, "cp437\n"}},
                      {"\u00e4.txt", {'f', 0, "utf8\n"}},
                      {"\x84/in.txt", {'f', 0, "cp437 in\n"}},
                      {"\u00e4/in.txt", {'f', 0, "utf8 in\n"}}};
  const fs::path tree = src / "alike";
  for (const auto& [name, item] : files) {
    fs::create_directories((tree / name).parent_path());
    testing::write_file(tree / name, item.content);
  }
  run("cd " + testing::single_quoted(tree) + " && zip -qry " + testing::single_quoted(root / "left" / "unix.zip") + " .");
  // Made elsewhere: the names without the flag are written with "~" and then
  // given their byte, which zipfile cannot write itself.
  ASSERT_TRUE(testing::run_python(src, "import zipfile\n"
                                       "path = '" + (root / "left" / "dos.zip").string() + "'\n"
                                       "with zipfile.ZipFile(path, 'w') as z:\n"
                                       "    for name, text in [('~.txt', 'cp437'), ('\\u00e4.txt', 'utf8'),\n"
                                       "                       ('~/in.txt', 'cp437 in'), ('\\u00e4/in.txt', 'utf8 in')]:\n"
                                       "        info = zipfile.ZipInfo(name)\n"
                                       "        info.create_system = 0\n"
                                       "        z.writestr(info, text + '\\n')\n"
                                       "data = open(path, 'rb').read()\n"
                                       "for name in [b'.txt', b'/in.txt']:\n"
                                       "    data = data.replace(b'~' + name, b'\\x84' + name)\n"
                                       "open(path, 'wb').write(data)\n"));
  Tree whole = files;
  whole["\x84"] = {'d', 0, ""};
  whole["\u00e4"] = {'d', 0, ""};
  for (const char* made : {"unix.zip", "dos.zip"}) {
    SCOPED_TRACE(made);
    const fs::path archive = root / "left" / made;
    point_at(root / "left", made);
    press(Kind::Enter);
    ASSERT_EQ(app.panels()[0].path, archive) << shown();
    EXPECT_EQ(left_names(), (std::set<std::string>{"\x84.txt", "\u00e4.txt", "\x84", "\u00e4"}));
    view_and_copy_here("\x84.txt", "cp437");
    view_and_copy_here("\u00e4.txt", "utf8");
    for (const char* folder : {"\x84", "\u00e4"}) {
      SCOPED_TRACE(folder);
      const std::string in = std::string(folder) + "/in.txt";
      view_and_copy(archive, in, "in.txt", files.at(in).content.substr(0, files.at(in).content.size() - 1));
      point_at(archive, folder);
      copy_to_right(Tree{{folder, {'d', 0, ""}}, {in, files.at(in)}});
    }
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    point_at(archive, "\x84.txt");
    copy_all_with_f5();
    EXPECT_EQ(without_modes(tree_of(root / "right")), whole) << shown();
    app.screens().modal.reset();

    point_at(archive, "\x84.txt");
    press(KeyChord{ChordKey::f(8)});
    press(Kind::Enter);
    point_at(root / "left", made);
    press(Kind::Enter);
    EXPECT_EQ(left_names(), (std::set<std::string>{"\u00e4.txt", "\x84", "\u00e4"})) << shown();
    view_and_copy_here("\u00e4.txt", "utf8");
  }
}

// A raw disk image (an ext2 file system made by mke2fs) opened with Enter
// while the disk-image switch is on is an archive folder all the way down:
// in one of its folders F5 copies a file out to the other panel, F3 shows
// it, F4 says to copy it out first, and F8 answers that the image is
// read-only.
TEST_F(ArchiveTreeTest, AFileComesOutOfARawDiskImageOpenedWithEnter) {
  testing::ScopedRunningSettings settings;
  settings.disk_images(true);
  fs::create_directories(src / "docs");
  testing::write_file(src / "docs" / "readme.txt", "inside the image\n");
  testing::write_file(src / "docs" / "other.txt", "other\n");
  run("mke2fs -q -t ext2 -d " + testing::single_quoted(src) + " " + testing::single_quoted(root / "left" / "disk.img") +
      " 1M >/dev/null");

  point_at(root / "left", "disk.img");
  press(Kind::Enter);
  const Panel& panel = app.panels()[0];
  ASSERT_EQ(panel.path, root / "left" / "disk.img") << shown();
  enter_by_keys("docs");
  ASSERT_EQ(panel.path, root / "left" / "disk.img" / "docs") << shown();
  move_cursor_to("readme.txt");

  copy_with_f5();
  EXPECT_EQ(testing::read_file(root / "right" / "readme.txt"), "inside the image\n") << shown();

  press(KeyChord{ChordKey::f(3)});
  const auto* viewer = app.screens().modal ? app.screens().modal->as<modal::ViewerScreen>() : nullptr;
  ASSERT_NE(viewer, nullptr) << shown();
  EXPECT_EQ(decoded_lines_range(viewer->viewer, 0, 1, 100), std::vector<std::string>{"inside the image"});
  press(Kind::Esc);
  ASSERT_FALSE(app.screens().modal);

  press(KeyChord{ChordKey::f(4)});
  EXPECT_EQ(shown(), tr("archive.copy_out_hint", {{"archive", "disk.img"}}));

  press(KeyChord{ChordKey::f(8)});
  EXPECT_EQ(shown(), tr("disk_image.read_only"));
  EXPECT_TRUE(fs::exists(root / "left" / "disk.img"));
}

// The files of the two tests below whose names are no UTF-8: as the panel
// lists them (folder/name), the bytes each comes out under, its first line.
struct NoUtf8Member {
  std::string listed;
  std::string stored;
  const char* text;
};
const NoUtf8Member kNoUtf8Members[] = {
    {"d/bad\ufffd\ufffdname.txt", "bad\xff\xfename.txt", "bad"},
    {"dir\ufffd/in.txt", "in.txt", "y"},
};

// Files and folders of a disk image whose names are no UTF-8 (an ext4 file
// system and a Rock Ridge ISO keep a name's bytes) are listed with U+FFFD
// for what is broken; F3 shows such a file and F5 copies it out under the
// bytes of its name, by itself or with the folder it lies in, as 7-Zip
// writes it.
TEST_F(ArchiveTreeTest, DiskImageMembersNamedInNoUtf8AreShownAndCopiedUnderTheirBytes) {
  testing::ScopedRunningSettings settings;
  settings.disk_images(true);
  const fs::path left = root / "left";
  fs::create_directories(src / "d");
  fs::create_directories(src / "dir\xe9");
  testing::write_file(src / "d" / "bad\xff\xfename.txt", "bad\n");
  testing::write_file(src / "d" / "in.txt", "inside\n");
  testing::write_file(src / "dir\xe9" / "in.txt", "y\n");
  run("mkfs.ext4 -q -d " + testing::single_quoted(src) + " " + testing::single_quoted(left / "links.img") +
      " 4M >/dev/null");
  run("xorriso -as mkisofs -quiet -R -o " + testing::single_quoted(left / "links.iso") + " " +
      testing::single_quoted(src) + " 2>/dev/null");
  for (const char* image : {"links.img", "links.iso"}) {
    for (const NoUtf8Member& c : kNoUtf8Members) {
      SCOPED_TRACE(std::string(image) + ": " + c.listed);
      view_and_copy(left / image, c.listed, c.stored, c.text);
    }

    // Each folder comes out whole under its own bytes.
    const std::pair<const char*, Tree> folders[] = {
        {"d", Tree{{"d", {'d', 0, ""}},
                   {"d/bad\xff\xfename.txt", {'f', 0, "bad\n"}},
                   {"d/in.txt", {'f', 0, "inside\n"}}}},
        {"dir\ufffd", Tree{{"dir\xe9", {'d', 0, ""}}, {"dir\xe9/in.txt", {'f', 0, "y\n"}}}},
    };
    for (const auto& [folder, want] : folders) {
      SCOPED_TRACE(std::string(image) + ": " + folder);
      point_at(left / image, folder);
      copy_to_right(want);
    }
  }
}

// A name on an ext4 file system may hold a line break or a tab. 7-Zip
// lists a line break as "_", and the panel lists the name so (a real "_"
// beside it stays one); F3 shows such a file, and F5 copies it out under
// its own name, by itself, with its folder, and with every other member
// after Ctrl+A.
TEST_F(ArchiveTreeTest, DiskImageNamesWithLineBreaksComeOutUnderTheirOwnNames) {
  testing::ScopedRunningSettings settings;
  settings.disk_images(true);
  struct Case {
    std::string listed;  // folder/name as the panel lists it
    std::string stored;  // the name it comes out under
    const char* text;
  };
  const Case cases[] = {
      {"new_line.txt", "new\nline.txt", "nl"},
      {"two_parts_here.txt", "two_parts\nhere.txt", "both"},
      {"tab\tx.txt", "tab\tx.txt", "tab"},
      {"sub_dir/in_here.txt", "in_here.txt", "in"},
  };
  const Tree files = {{"new\nline.txt", {'f', 0, "nl\n"}},
                      {"two_parts\nhere.txt", {'f', 0, "both\n"}},
                      {"tab\tx.txt", {'f', 0, "tab\n"}},
                      {"sub\ndir", {'d', 0, ""}},
                      {"sub\ndir/in_here.txt", {'f', 0, "in\n"}}};
  fs::create_directories(src / "sub\ndir");
  for (const auto& [name, item] : files)
    if (item.kind == 'f') testing::write_file(src / name, item.content);
  const fs::path image = root / "left" / "lines.img";
  run("mkfs.ext4 -q -d " + testing::single_quoted(src) + " " + testing::single_quoted(image) + " 4M >/dev/null");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    view_and_copy(image, c.listed, c.stored, c.text);
  }
  point_at(image, "sub_dir");
  copy_to_right(Tree{{"sub\ndir", {'d', 0, ""}}, {"sub\ndir/in_here.txt", {'f', 0, "in\n"}}});

  fs::remove_all(root / "right");
  fs::create_directories(root / "right");
  point_at(image, "new_line.txt");
  copy_all_with_f5();
  Tree out = without_modes(tree_of(root / "right"));
  std::erase_if(out, [](const auto& item) { return item.first.starts_with("lost+found") || item.first.starts_with("[SYS]"); });
  EXPECT_EQ(out, files) << shown();
}

// 7-Zip packs each byte of a name that is no UTF-8 as a character of its
// own (U+EF80 up), and each byte of such a character held as UTF-8 too,
// and unpacks each as that byte again. A 7z it made from such names lists
// them with U+FFFD for the byte, as a tar does (the character held as
// UTF-8 stays itself); F3 shows such a file, F5 copies it out under the
// bytes it was packed from, by itself or with its folder, Ctrl+E unpacks
// them all so, and after F8 of another member 7-Zip still unpacks them
// under those bytes.
TEST_F(ArchiveTreeTest, SevenZipMembersNamedInNoUtf8AreShownAndCopiedUnderTheirBytes) {
  const fs::path pkg = src / "pkg";
  fs::create_directories(pkg / "dir\xe9");
  testing::write_file(pkg / "caf\xe9.txt", "x\n");
  testing::write_file(pkg / "dir\xe9" / "in.txt", "y\n");
  testing::write_file(pkg / "plain.txt", "p\n");
  const std::string private_use = "pua\uefe9.txt";
  testing::write_file(pkg / private_use, "z\n");
  const fs::path archive = root / "left" / "odd.7z";
  run("cd " + testing::single_quoted(pkg) + " && 7zz a -ms=on -bd " + testing::single_quoted(archive) +
      " caf* dir* pua* plain.txt >/dev/null");
  const Tree odd = {{"caf\xe9.txt", {'f', 0, "x\n"}},
                    {"dir\xe9", {'d', 0, ""}},
                    {"dir\xe9/in.txt", {'f', 0, "y\n"}},
                    {private_use, {'f', 0, "z\n"}}};
  Tree all = odd;
  all["plain.txt"] = {'f', 0, "p\n"};

  point_at(root / "left", "odd.7z");
  press(Kind::Enter);
  ASSERT_EQ(app.panels()[0].path, archive) << shown();
  std::set<std::string> rows;
  for (const PanelEntry& e : app.panels()[0].entries)
    if (!e.is_parent_row()) rows.insert(e.name.str());
  EXPECT_EQ(rows, (std::set<std::string>{"caf\ufffd.txt", "dir\ufffd", "plain.txt", private_use}));

  view_and_copy(archive, "caf\ufffd.txt", "caf\xe9.txt", "x");
  view_and_copy(archive, private_use, private_use, "z");
  view_and_copy(archive, "dir\ufffd/in.txt", "in.txt", "y");
  point_at(archive, "dir\ufffd");
  copy_to_right(Tree{{"dir\xe9", {'d', 0, ""}}, {"dir\xe9/in.txt", {'f', 0, "y\n"}}});

  fs::remove_all(root / "right");
  fs::create_directories(root / "right");
  extract_with_ctrl_e("odd.7z");
  EXPECT_EQ(without_modes(tree_of(only_folder_in(root / "right"))), all) << shown();
  app.screens().modal.reset();

  point_at(archive, "plain.txt");
  press(KeyChord{ChordKey::f(8)});
  press(Kind::Enter);
  const fs::path out = root / "out";
  fs::create_directories(out);
  run("7zz x -bd -o" + testing::single_quoted(out) + " " + testing::single_quoted(archive) + " >/dev/null");
  EXPECT_EQ(without_modes(tree_of(out)), odd) << shown();
}

// A folder that holds nothing, or only a folder that holds nothing, is a
// member of its own in every kind: F5 of it makes the folder in the target,
// as F5 of the same folder on the disk does, with no member below it to
// carry it.
TEST_F(ArchiveTreeTest, F5OfAnEmptyFolderMakesItInTheTarget) {
  testing::ScopedRunningSettings settings;
  settings.disk_images(true);
  const fs::path left = root / "left";
  fs::create_directories(src / "empty");
  fs::create_directories(src / "outer" / "inner");
  testing::write_file(src / "file.txt", "file\n");
  const std::string in_src = "cd " + testing::single_quoted(src) + " && ";
  const std::pair<const char*, std::string> made[] = {
      {"disk.img", "mkfs.ext4 -q -d " + testing::single_quoted(src) + " " + testing::single_quoted(left / "disk.img") +
                       " 4M >/dev/null"},
      {"disk.iso", "xorriso -as mkisofs -quiet -R -o " + testing::single_quoted(left / "disk.iso") + " " +
                       testing::single_quoted(src) + " 2>/dev/null"},
      {"t.zip", in_src + "zip -qr " + testing::single_quoted(left / "t.zip") + " ."},
      {"t.tar.gz", in_src + "tar czf " + testing::single_quoted(left / "t.tar.gz") + " empty outer file.txt"},
      {"t.7z", in_src + "7zz a -bd " + testing::single_quoted(left / "t.7z") + " empty outer file.txt >/dev/null"},
  };
  const std::pair<const char*, Tree> folders[] = {
      {"empty", Tree{{"empty", {'d', 0, ""}}}},
      {"outer", Tree{{"outer", {'d', 0, ""}}, {"outer/inner", {'d', 0, ""}}}},
  };
  for (const auto& [archive, command] : made) {
    run(command);
    for (const auto& [folder, want] : folders) {
      SCOPED_TRACE(std::string(archive) + ": " + folder);
      point_at(left / archive, folder);
      copy_to_right(want);
    }
  }
}

// The files and folders of a container image (an image archive, an OCI
// layout) whose names are no UTF-8 are listed with U+FFFD for what is
// broken, as a tar's are; F3 shows such a file and F5 copies it out under
// the bytes of its name, by itself or with its folder, as tar writes it
// from the layer. Names of one folder that would list alike (x\xfe, x\xff
// and a UTF-8 x\uFFFD) stay apart, each its own row under its own bytes;
// a link to one of them leads to that one and comes out with its bytes.
TEST_F(ArchiveTreeTest, ImageMembersNamedInNoUtf8AreShownAndCopiedUnderTheirBytes) {
  using nlohmann::json;
  fs::create_directories(src);
  ASSERT_TRUE(testing::run_python(src, "import gzip, tarfile, io\n"
                                       "out = io.BytesIO()\n"
                                       "with tarfile.open(fileobj=out, mode='w', format=tarfile.GNU_FORMAT) as t:\n"
                                       "    for name, data in ((b'd/bad\\xff\\xfename.txt', b'bad\\n'),\n"
                                       "                       (b'dir\\xe9/in.txt', b'y\\n'),\n"
                                       "                       (b'd/x\\xfe', b'fe\\n'), (b'd/x\\xff', b'ff\\n'),\n"
                                       "                       ('d/x\\ufffd'.encode(), b'fffd\\n')):\n"
                                       "        i = tarfile.TarInfo(name.decode('utf-8', 'surrogateescape'))\n"
                                       "        i.size = len(data)\n"
                                       "        t.addfile(i, io.BytesIO(data))\n"
                                       "    i = tarfile.TarInfo('d/ln')\n"
                                       "    i.type = tarfile.SYMTYPE\n"
                                       "    i.linkname = b'x\\xfe'.decode('utf-8', 'surrogateescape')\n"
                                       "    t.addfile(i)\n"
                                       "open('layer.tar.gz', 'wb').write(gzip.compress(out.getvalue(), mtime=0))\n"));
  struct Made {
    const char* format;
    fs::path out;    // what the maker writes
    fs::path image;  // what the panel opens
  };
  const Made made[] = {
      {"docker", root / "left" / "image.tar", root / "left" / "image.tar"},
      {"oci-dir", root / "left" / "layout", root / "left" / "layout" / "index.json"},
  };
  // The files of d that list alike: the row's name, its first line.
  const std::pair<std::string, std::string> alike[] = {
      {"x\xfe", "fe"}, {"x\xff", "ff"}, {"x\ufffd", "fffd"}};
  for (const Made& m : made) {
    const json spec = {{"format", m.format},
                       {"out", m.out.string()},
                       {"tags", {"team/app:1"}},
                       {"config", {{"os", "linux"}, {"architecture", "amd64"}}},
                       {"layers", {{{"raw_file", (src / "layer.tar.gz").string()}}}}};
    ASSERT_TRUE(testing::make_image(spec, root));
    for (const NoUtf8Member& c : kNoUtf8Members) {
      SCOPED_TRACE(std::string(m.format) + ": " + c.listed);
      view_and_copy(m.image, c.listed, c.stored, c.text);
    }

    {
      SCOPED_TRACE(std::string(m.format) + ": the folder");
      point_at(m.image, "dir\ufffd");
      copy_to_right(Tree{{"dir\xe9", {'d', 0, ""}}, {"dir\xe9/in.txt", {'f', 0, "y\n"}}});
    }

    SCOPED_TRACE(std::string(m.format) + ": names that list alike");
    point_at(m.image.parent_path(), m.image.filename().string());
    press(Kind::Enter);
    enter_by_keys("d");
    std::set<std::string> rows;
    for (const PanelEntry& e : app.panels()[0].entries)
      if (!e.is_parent_row()) rows.insert(e.name.str());
    EXPECT_EQ(rows, (std::set<std::string>{"bad\ufffd\ufffdname.txt", "ln", "x\xfe", "x\xff", "x\ufffd"}));
    for (const auto& [name, text] : alike) {
      SCOPED_TRACE(name);
      view_and_copy_here(name, text);
    }
    // By itself the link comes out as the file it leads to; with its
    // folder, as a link to that file's bytes.
    view_and_copy(m.image, "d/ln", "ln", "fe");
    point_at(m.image, "d");
    copy_to_right(Tree{{"d", {'d', 0, ""}},
                       {"d/bad\xff\xfename.txt", {'f', 0, "bad\n"}},
                       {"d/ln", {'l', 0, "x\xfe"}},
                       {"d/x\xfe", {'f', 0, "fe\n"}},
                       {"d/x\xff", {'f', 0, "ff\n"}},
                       {"d/x\ufffd", {'f', 0, "fffd\n"}}});
  }
}

// Ctrl+E unpacks every archive Enter opens as a folder: a tar under a
// rarer suffix, the first part of a split 7z, and, while the disk-image
// switch is on, an ISO and an ext4 image.
TEST_F(ArchiveTreeTest, CtrlEUnpacksEveryKindEnterOpens) {
  testing::ScopedRunningSettings settings;
  settings.disk_images(true);
  fs::create_directories(src / "docs");
  testing::write_file(src / "docs" / "readme.txt", "inside\n");
  ASSERT_TRUE(testing::run_python(src, "import os\nopen('noise.bin', 'wb').write(os.urandom(250000))\n"));
  const std::string in_src = "cd " + testing::single_quoted(src) + " && ";
  const fs::path left = root / "left";
  struct Case {
    const char* name;     // in the left folder
    std::string command;  // run in the source folder
  };
  const Case cases[] = {
      {"t.tbz", in_src + "tar cjf " + testing::single_quoted(left / "t.tbz") + " docs noise.bin"},
      {"split.7z.001", in_src + "7zz a -bd -v100k " + testing::single_quoted(left / "split.7z") + " docs noise.bin >/dev/null"},
      {"disk.iso", in_src + "xorriso -as mkisofs -quiet -R -o " + testing::single_quoted(left / "disk.iso") + " ."},
      {"disk.img", "mkfs.ext4 -q -d " + testing::single_quoted(src) + " " + testing::single_quoted(left / "disk.img") + " 4M"},
  };
  for (const Case& c : cases) {
    run(c.command + " >/dev/null 2>&1");
    ASSERT_TRUE(fs::exists(left / c.name)) << c.command;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    extract_with_ctrl_e(c.name);
    const fs::path out = only_folder_in(root / "right");
    EXPECT_EQ(testing::read_file(out / "docs" / "readme.txt"), "inside\n") << shown();
    EXPECT_EQ(testing::read_file(out / "noise.bin").size(), 250000u) << shown();
    app.screens().modal.reset();
  }
}

// F3 on the first part of a split 7z whose later parts are not all there
// says which part is missing, as Enter does, instead of showing the first
// part's bytes; with every part there, and on a later part, the viewer opens.
TEST_F(ArchiveTreeTest, F3OnASplit7zWithAPartMissingNamesThePart) {
  fs::create_directories(src);
  ASSERT_TRUE(testing::run_python(src, "import os\nopen('noise.bin', 'wb').write(os.urandom(250000))\n"));
  const fs::path left = root / "left";
  run("cd " + testing::single_quoted(src) + " && 7zz a -bd -mx0 -v100k " + testing::single_quoted(left / "sp.7z") +
      " noise.bin >/dev/null");
  ASSERT_TRUE(fs::exists(left / "sp.7z.003"));
  ASSERT_FALSE(fs::exists(left / "sp.7z.004"));
  const fs::path kept = root / "kept";
  fs::create_directories(kept);
  auto viewing = [&] { return app.screens().modal && app.screens().modal->as<modal::ViewerScreen>(); };
  auto f3_on = [&](const std::string& name) {
    app.screens().modal.reset();
    app.input().status_line.reset();
    point_at(left, name);
    press(KeyChord{ChordKey::f(3)});
  };

  for (const char* gone : {"sp.7z.002", "sp.7z.003"}) {
    SCOPED_TRACE(gone);
    fs::rename(left / gone, kept / gone);
    const std::string missing = tr("archive.part_missing", {{"name", gone}});
    app.screens().modal.reset();
    app.input().status_line.reset();
    point_at(left, "sp.7z.001");
    press(Kind::Enter);
    EXPECT_EQ(app.panels()[0].path, left);
    EXPECT_EQ(shown(), missing);

    f3_on("sp.7z.001");
    EXPECT_FALSE(viewing());
    EXPECT_EQ(shown(), missing);

    // The part still there is a file of its own: F3 shows it.
    const std::string other = std::string(gone) == "sp.7z.002" ? "sp.7z.003" : "sp.7z.002";
    f3_on(other);
    EXPECT_TRUE(viewing()) << shown();
    fs::rename(kept / gone, left / gone);
  }

  for (const char* name : {"sp.7z.001", "sp.7z.002", "sp.7z.003"}) {
    SCOPED_TRACE(name);
    f3_on(name);
    EXPECT_TRUE(viewing()) << shown();
  }
}

// A member below a file member would make that file a folder in the panel
// and the archive one no tool unpacks: F7, F5 into the archive and
// Shift+F6 inside it refuse such a name as the disk does, and the archive
// keeps its members.
TEST_F(ArchiveTreeTest, NoMemberGoesBelowAFileMember) {
  struct Change {
    const char* what;
    std::function<void(const fs::path& archive)> run;
  };
  const std::vector<Change> changes = {
      {"new folder",
       [&](const fs::path& archive) {
         point_at(archive, "other.txt");
         press(KeyChord{ChordKey::f(7)});
         answer("other.txt/x");
       }},
      {"copy in",
       [&](const fs::path& archive) {
         point_at(root / "left", "plain.txt");
         press(KeyChord{ChordKey::f(5)});
         answer((archive / "\u00fcn\u00ef.txt" / "p.txt").string());
       }},
      {"rename",
       [&](const fs::path& archive) {
         point_at(archive, "\u00fcn\u00ef.txt");
         KeyChord shift_f6{ChordKey::f(6)};
         shift_f6.shift = true;
         press(shift_f6);
         answer("other.txt/y");
       }},
  };
  fs::create_directories(src);
  testing::write_file(src / "other.txt", "other\n");
  testing::write_file(src / "\u00fcn\u00ef.txt", "accents\n");
  testing::write_file(root / "left" / "plain.txt", "plain\n");
  for (const char* kind : {"zip", "tar.gz"}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(kind) + ": " + change.what);
      const fs::path archive = root / "left" / (std::string("c") + std::to_string(&change - changes.data()) + "." + kind);
      const std::string list = std::string(kind) == "zip" ? "zipinfo -1 " : "tar tzf ";
      run("cd " + testing::single_quoted(src) + " && " +
          (std::string(kind) == "zip" ? "zip -q " : "tar czf ") + testing::single_quoted(archive) +
          " other.txt \u00fcn\u00ef.txt");
      const std::string before = testing::command_output(list + testing::single_quoted(archive));
      change.run(archive);
      EXPECT_NE(shown().find(": " + tr("oserr.not_folder")), std::string::npos) << shown();
      EXPECT_EQ(testing::command_output(list + testing::single_quoted(archive)), before);
      app.screens().modal.reset();
      point_at(archive, "other.txt");
      EXPECT_FALSE(app.panels()[0].current()->is_dir) << shown();
    }
  }
}

// A file whose name is no UTF-8, copied with F5 into an archive, is found
// there again by its bytes: a second copy says it exists and adds no second
// member of that name. A 7z, which keeps its names in Unicode, refuses it
// rather than store it under another name.
TEST_F(ArchiveTreeTest, F5OfANameThatIsNoUtf8IntoAnArchiveGoesInOnce) {
  fs::create_directories(src);
  testing::write_file(src / "hi.txt", "hi\n");
  const std::string odd = "caf\xe9.txt";
  const std::string shown_odd = to_valid_utf8(odd);  // as the dialog shows it
  testing::write_file(root / "left" / odd, "one\n");
  struct Case {
    const char* archive;
    const char* make;  // in the source folder; {} is the archive
    const char* list;  // prints one member name a line
  };
  const Case cases[] = {
      {"x.zip", "zip -q {} hi.txt", "zipinfo -1 {}"},
      {"x.tar", "tar cf {} hi.txt", "tar --quoting-style=literal -tf {}"},
      {"x.tar.gz", "tar czf {} hi.txt", "tar --quoting-style=literal -tzf {}"},
      {"x.7z", "7zz a -bd {} hi.txt >/dev/null", "7zz l -ba -slt {} | sed -n 's/^Path = //p'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const fs::path archive = root / "right" / c.archive;
    run("cd " + testing::single_quoted(src) + " && " + with_archive(c.make, archive));
    app.panels()[1].path = archive;
    load_panel_listing(app, 1, std::nullopt);
    const std::string list = with_archive(c.list, archive);
    const bool sevenz = std::string(c.archive) == "x.7z";
    for (int time = 0; time < 3; ++time) {
      SCOPED_TRACE(time);
      app.screens().modal.reset();
      app.input().status_line.reset();
      point_at(root / "left", odd);
      copy_with_f5();
      if (sevenz) {
        EXPECT_NE(shown().find(tr("archive.sevenz_name_not_utf8", {{"name", shown_odd}})), std::string::npos)
            << shown();
      } else if (time > 0) {
        EXPECT_NE(shown().find(tr("fileops.exists_in_archive", {{"member", shown_odd}, {"archive", archive.string()}})),
                  std::string::npos)
            << shown();
      }
    }
    EXPECT_EQ(testing::command_output(list), sevenz ? "hi.txt\n" : "hi.txt\n" + odd + "\n");
  }
}

// Enter on a damaged zip says why it cannot be opened in the panel's info
// line; once the cursor moves, the line tells of the entry under it again.
TEST_F(ArchiveTreeTest, TheReasonADamagedArchiveDidNotOpenGoesWhenTheCursorMoves) {
  fs::create_directories(src);
  for (int i = 0; i < 200; ++i) testing::write_file(src / ("f" + std::to_string(i) + ".txt"), std::string(100, 'a' + i % 26));
  run("cd " + testing::single_quoted(src) + " && zip -q -0 a.zip *.txt && head -c 3000 a.zip > " +
      testing::single_quoted(root / "left" / "trunc.zip"));
  testing::write_file(root / "left" / "other.txt", "other\n");
  point_at(root / "left", "trunc.zip");
  press(Kind::Enter);
  Panel& left = app.panels()[0];
  ASSERT_EQ(left.path, root / "left");
  ASSERT_TRUE(left.listing_error) << shown();
  const std::string reason = *left.listing_error;
  move_cursor_to("trunc.zip");
  EXPECT_FALSE(left.listing_error) << reason;
}

// Enter on an archive that does not open says why and leaves the panel as
// it was, the cursor on that archive and the marks kept: random bytes named
// .zip, a zip cut short, and such a zip inside a zip opened as a folder.
TEST_F(ArchiveTreeTest, AnArchiveThatDoesNotOpenKeepsTheCursorOnIt) {
  fs::create_directories(src / "docs");
  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  testing::write_file(src / "docs" / "bad.zip", noise);
  for (int i = 0; i < 40; ++i)
    testing::write_file(src / ("f" + std::to_string(i) + ".txt"), std::string(100, static_cast<char>('a' + i % 26)));
  run("cd " + testing::single_quoted(src) + " && zip -q -0 whole.zip f*.txt && head -c 2000 whole.zip > " +
      testing::single_quoted(root / "left" / "cut.zip") + " && cp docs/bad.zip " + testing::single_quoted(root / "left") +
      " && zip -qr " + testing::single_quoted(root / "left" / "outer.zip") + " docs");
  for (const char* name : {"a.txt", "m.txt", "z.txt"}) testing::write_file(root / "left" / name, "text\n");
  const std::pair<fs::path, std::string> cases[] = {
      {root / "left", "bad.zip"}, {root / "left", "cut.zip"}, {root / "left" / "outer.zip" / "docs", "bad.zip"}};
  for (const auto& [folder, name] : cases) {
    SCOPED_TRACE(folder / name);
    point_at(folder, name);
    app.panels()[0].marks.clear();  // those the case before kept
    std::set<std::string> marked;
    for (const char* mark : {"a.txt", "z.txt"}) {
      if (!fs::exists(folder / mark)) continue;
      move_cursor_to(mark);
      press(Kind::Insert);
      marked.insert((folder / mark).string());
    }
    move_cursor_to(name);
    press(Kind::Enter);
    Panel& left = app.panels()[0];
    EXPECT_EQ(left.path, folder);
    EXPECT_TRUE(left.listing_error) << shown();
    ASSERT_NE(left.current(), nullptr);
    EXPECT_EQ(left.current()->name, name);
    EXPECT_EQ(left.marks, marked);
  }
}

// The dialog of a copy into an archive that holds the member already
// leads with the member's name as it is written, in lower case.
TEST_F(ArchiveTreeTest, F5OntoAMemberThatStandsLeadsWithItsNameAsWritten) {
  fs::create_directories(src / "sub");
  testing::write_file(src / "sub" / "a.txt", "alpha\n");
  const fs::path archive = root / "right" / "a.zip";
  run("cd " + testing::single_quoted(src) + " && zip -qr " + testing::single_quoted(archive) + " sub");
  fs::create_directories(root / "left" / "sub");
  testing::write_file(root / "left" / "sub" / "a.txt", "other\n");
  app.panels()[1].path = archive;
  load_panel_listing(app, 1, std::nullopt);
  point_at(root / "left", "sub");
  copy_with_f5();
  const std::string text = shown();
  EXPECT_EQ(text.substr(0, text.find('\n')),
            tr("fileops.exists_in_archive", {{"member", "sub/a.txt"}, {"archive", archive.string()}}))
      << text;
}

// The root of a zip inside a tar.gz, entered with Enter, is as read-only as
// its folders: F5 of a file or a folder there from the other panel is
// refused as an archive inside an archive, nothing is written, and the
// title says "Read-only".
TEST_F(ArchiveTreeTest, F5IntoTheRootOfAnArchiveInsideAnArchiveIsRefused) {
  fs::create_directories(src / "sub");
  testing::write_file(src / "sub" / "a.txt", "alpha\n");
  testing::write_file(src / "outer.txt", "outer\n");
  run("cd " + testing::single_quoted(src) + " && zip -qr inner.zip sub && tar czf " +
      testing::single_quoted(root / "left" / "nested.tar.gz") + " inner.zip outer.txt");
  testing::write_file(root / "right" / "single.txt", "single\n");
  fs::create_directories(root / "right" / "trav" / "abs");
  testing::write_file(root / "right" / "trav" / "abs" / "x.txt", "x\n");
  const fs::path nested = root / "left" / "nested.tar.gz";
  const std::string before = testing::command_output("tar tzvf " + testing::single_quoted(nested));

  point_at(root / "left", "nested.tar.gz");
  press(Kind::Enter);
  enter_by_keys("inner.zip");
  Panel& left = app.panels()[0];
  ASSERT_EQ(left.path, nested / "inner.zip");
  const PlaceSummary summary = examine_place(left.path);
  EXPECT_NE(panel_title_text(app, left, &summary).find(tr("dialogs.readonly")), std::string::npos)
      << panel_title_text(app, left, &summary);

  press(Kind::Tab);
  for (const char* name : {"single.txt", "trav"}) {
    SCOPED_TRACE(name);
    app.screens().modal.reset();
    Panel& right = app.panels()[1];
    load_panel_listing(app, 1, std::string(name));
    ASSERT_TRUE(right.current() && right.current()->name == name);
    copy_with_f5();
    EXPECT_NE(shown().find(tr("archive.nested_read_only")), std::string::npos) << shown();
    EXPECT_EQ(testing::command_output("tar tzvf " + testing::single_quoted(nested)), before);
  }
}

// F5 of a link into an archive packs nothing, so it says so rather than
// "Copied"; a folder copied in says how many of its links it left out.
TEST_F(ArchiveTreeTest, F5IntoAnArchiveSaysWhatItLeftOut) {
  fs::create_directories(src);
  testing::write_file(src / "a.txt", "alpha\n");
  const fs::path archive = root / "right" / "in.zip";
  run("cd " + testing::single_quoted(src) + " && zip -q " + testing::single_quoted(archive) + " a.txt");
  testing::write_file(root / "left" / "plain.txt", "plain\n");
  fs::create_symlink("plain.txt", root / "left" / "link");
  fs::create_directories(root / "left" / "dir");
  testing::write_file(root / "left" / "dir" / "f.txt", "f\n");
  fs::create_symlink("f.txt", root / "left" / "dir" / "g");
  fs::create_symlink("/etc/passwd", root / "left" / "dir" / "h");
  app.panels()[1].path = archive;
  load_panel_listing(app, 1, std::nullopt);
  const std::string list = "zipinfo -1 " + testing::single_quoted(archive);

  point_at(root / "left", "link");
  press(KeyChord{ChordKey::f(5)});
  press(Kind::Enter);
  EXPECT_NE(shown().find(tr("err.not_packable_copy", {{"path", (root / "left" / "link").string()}})), std::string::npos)
      << shown();
  EXPECT_EQ(testing::command_output(list), "a.txt\n");

  app.screens().modal.reset();
  point_at(root / "left", "dir");
  press(KeyChord{ChordKey::f(5)});
  press(Kind::Enter);
  EXPECT_NE(shown().find(tr_plural("archive.left_out_not_packed", 2)), std::string::npos) << shown();
  EXPECT_EQ(testing::command_output(list), "a.txt\ndir/\ndir/f.txt\n");
}

// Links left out of a copy out of an archive are said with the copy's
// result, as Ctrl+E says them. A hard link of a tar comes out as a file of
// the data it shares, where the member it names comes out too.
TEST_F(ArchiveTreeTest, F5OutOfAnArchiveSaysWhatItLeftOut) {
  fs::create_directories(src / "hlf");
  testing::write_file(src / "aaa", "HL\n");
  fs::create_symlink("aaa", src / "inlink");
  fs::create_symlink("/etc/passwd", src / "outlink");
  testing::write_file(src / "hlf" / "zzz", "linked\n");
  ASSERT_EQ(::link((src / "hlf" / "zzz").c_str(), (src / "hlf" / "aaa").c_str()), 0);
  const char* const makers[] = {"tar czf {} aaa inlink outlink", "zip -qy {} aaa inlink outlink",
                                "7zz a -snl -bd {} aaa inlink outlink >/dev/null"};
  const char* const names[] = {"sl.tar.gz", "sl.zip", "sl.7z"};
  auto empty_right = [&] {
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
  };
  for (std::size_t i = 0; i < std::size(makers); ++i) {
    SCOPED_TRACE(names[i]);
    const fs::path archive = root / "left" / names[i];
    run("cd " + testing::single_quoted(src) + " && " + with_archive(makers[i], archive));
    empty_right();
    point_at(archive, "aaa");
    copy_all_with_f5();
    EXPECT_EQ(testing::read_file(root / "right" / "aaa"), "HL\n");
    // The link to its sibling comes out beside it; the one to /etc/passwd not.
    EXPECT_EQ(fs::read_symlink(root / "right" / "inlink"), "aaa") << shown();
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "right" / "outlink")));
    EXPECT_NE(shown().find(tr_plural("archive.left_out_outside", 1)), std::string::npos) << shown();
    app.screens().modal.reset();
  }

  // GNU tar keeps the data of hlf/aaa and hlf/zzz once: the one it packs
  // second is a hard link to the first. The folder comes out whole; the
  // link by itself has no data to come out with.
  const fs::path archive = root / "left" / "hl.tar";
  run("cd " + testing::single_quoted(src) + " && tar cf " + testing::single_quoted(archive) + " hlf");
  empty_right();
  point_at(archive, "hlf");
  copy_with_f5();
  EXPECT_EQ(without_modes(tree_of(root / "right")),
            (Tree{{"hlf", {'d', 0, ""}}, {"hlf/aaa", {'f', 0, "linked\n"}}, {"hlf/zzz", {'f', 0, "linked\n"}}}))
      << shown();
  EXPECT_EQ(shown().find("left out"), std::string::npos) << shown();

  const std::string listing = testing::command_output("tar tvf " + testing::single_quoted(archive));
  const std::string link = listing.find("hlf/aaa link to") != std::string::npos ? "aaa" : "zzz";
  empty_right();
  point_at(archive / "hlf", link);
  copy_with_f5();
  EXPECT_FALSE(fs::exists(root / "right" / link));
  const std::string other = link == "aaa" ? "zzz" : "aaa";
  EXPECT_NE(shown().find(tr("archive.member_is_link", {{"name", "hlf/" + link}, {"target", "hlf/" + other}})),
            std::string::npos)
      << shown();
  EXPECT_EQ(shown().find("left out"), std::string::npos) << shown();
}

// A tar and a zip holding a.txt, a folder whose name is longer than any a
// disk takes (with x.txt in it), b.txt and c.txt, in that order, made anew
// in `left`.
void make_long_folder_archives(const fs::path& src, const fs::path& left) {
  fs::create_directories(src);
  ASSERT_TRUE(testing::run_python(
      src, "import io, tarfile, zipfile\n"
           "members = [('a.txt', b'A\\n'), ('L' * 300 + '/x.txt', b'X\\n'), ('b.txt', b'B\\n'), ('c.txt', b'C\\n')]\n"
           "with tarfile.open('" + (left / "long.tar").string() + "', 'w') as t:\n"
           "    for n, d in members:\n"
           "        i = tarfile.TarInfo(n)\n"
           "        i.size = len(d)\n"
           "        t.addfile(i, io.BytesIO(d))\n"
           "with zipfile.ZipFile('" + (left / "long.zip").string() + "', 'w') as z:\n"
           "    for n, d in members:\n"
           "        z.writestr(n, d)\n"));
}

// F5 and F6 of a folder member whose name the disk refuses: the folder is
// reported as not copied with the system's reason, every other marked
// member still comes out, and a move takes out of the archive only what
// came out of it.
TEST_F(ArchiveTreeTest, AFolderWhoseNameIsTooLongForTheDiskFailsAloneAndTheRestComeOut) {
  const std::string long_name(300, 'L');
  struct Case {
    const char* archive;
    int f;          // 5 copies, 6 moves
    bool mark_all;  // Ctrl+A first, else the long folder alone
  };
  const Case cases[] = {
      {"long.tar", 5, false}, {"long.tar", 5, true}, {"long.tar", 6, false}, {"long.tar", 6, true},
      {"long.zip", 5, false}, {"long.zip", 5, true}, {"long.zip", 6, false}, {"long.zip", 6, true},
  };
  const std::set<std::string> all_members = {"a.txt", long_name, "b.txt", "c.txt"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + (c.f == 5 ? " F5" : " F6") + (c.mark_all ? " of all" : " of the folder"));
    make_long_folder_archives(src, root / "left");
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    app.input().status_line.reset();
    const fs::path archive = root / "left" / c.archive;
    point_at(archive, long_name);
    send_right(c.f, c.mark_all);
    const bool moving = c.f == 6;
    // The report heads its dialog, the reason below it.
    const auto* dialog = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
    const std::string said = (dialog ? dialog->title + "\n" : std::string()) + shown();
    EXPECT_NE(said.find(tr("oserr.too_long")), std::string::npos) << said;
    Tree want;
    if (c.mark_all) {
      want = Tree{{"a.txt", {'f', 0, "A\n"}}, {"b.txt", {'f', 0, "B\n"}}, {"c.txt", {'f', 0, "C\n"}}};
      EXPECT_NE(said.find(tr_plural(moving ? "error.counted_move" : "error.counted_copy", 1,
                                    {{"done", "3"}, {"all", "4"}, {"n", "1"}})),
                std::string::npos)
          << said;
    }
    EXPECT_EQ(without_modes(tree_of(root / "right")), want) << said;
    // What did not come out stays in the archive; a copy leaves it whole.
    std::set<std::string> kept = all_members;
    if (moving && c.mark_all) kept = {long_name};
    point_at(archive, long_name);
    std::set<std::string> listed;
    for (const PanelEntry& e : app.panels()[0].entries)
      if (!e.is_parent_row()) listed.insert(e.name.str());
    EXPECT_EQ(listed, kept);
    app.screens().modal.reset();
  }
}

// Link members, fixture for F3 and F5: a tar with a symbolic link to a
// sibling, a hard link to a sibling and a hard link to /etc/passwd, and a
// zip with a symbolic link to a sibling.
void make_link_archives(const fs::path& src, const fs::path& left) {
  fs::create_directories(src);
  testing::write_file(src / "normal.txt", "normal\n");
  fs::create_symlink("normal.txt", src / "rel_link");
  ASSERT_TRUE(testing::run_python(src, "import tarfile\n"
                                       "with tarfile.open('" + (left / "links.tar").string() + "', 'w') as t:\n"
                                       "    t.add('normal.txt')\n"
                                       "    t.add('rel_link')\n"
                                       "    for name, to in (('hard', 'normal.txt'), ('evil', '/etc/passwd')):\n"
                                       "        i = tarfile.TarInfo(name)\n"
                                       "        i.type = tarfile.LNKTYPE\n"
                                       "        i.linkname = to\n"
                                       "        t.addfile(i)\n"));
  ASSERT_EQ(std::system(("cd " + testing::single_quoted(src) + " && zip -qy " +
                         testing::single_quoted(left / "links.zip") + " normal.txt rel_link").c_str()),
            0);
}

// F3 on a link member says that it is a link, and where it points, never a
// path of the program's own cache.
TEST_F(ArchiveTreeTest, F3OnALinkMemberSaysItIsALink) {
  make_link_archives(src, root / "left");
  struct Case {
    const char* archive;
    const char* member;
    const char* target;
  };
  const Case cases[] = {
      {"links.tar", "rel_link", "normal.txt"},
      {"links.tar", "hard", "normal.txt"},
      {"links.tar", "evil", "/etc/passwd"},
      {"links.zip", "rel_link", "normal.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + ": " + c.member);
    point_at(root / "left" / c.archive, c.member);
    press(KeyChord{ChordKey::f(3)});
    EXPECT_FALSE(app.screens().modal && app.screens().modal->as<modal::ViewerScreen>());
    EXPECT_NE(shown().find(tr("archive.member_is_link", {{"name", c.member}, {"target", c.target}})),
              std::string::npos)
        << shown();
    EXPECT_EQ(shown().find("peek"), std::string::npos) << shown();
    app.screens().modal.reset();
    app.input().status_line.reset();
  }
}

// Ctrl+E of a tar whose hard link names /etc/passwd makes no folder for
// that link: what comes out is the files and the link to a sibling.
TEST_F(ArchiveTreeTest, CtrlEMakesNoFolderForAHardLinkLeftOut) {
  make_link_archives(src, root / "left");
  extract_with_ctrl_e("links.tar");
  const fs::path out = only_folder_in(root / "right");
  EXPECT_EQ(without_modes(tree_of(out)), (Tree{{"normal.txt", {'f', 0, "normal\n"}},
                                               {"hard", {'f', 0, "normal\n"}},
                                               {"rel_link", {'l', 0, "normal.txt"}}}))
      << shown();
}

// F5 of one link member into a folder: a symbolic link to a sibling comes
// out as that link, as unpacking the whole archive makes it; a link that
// points outside, or a hard link without its member, is a failure, never a
// "Copied" of nothing.
TEST_F(ArchiveTreeTest, F5OfOneLinkMemberCopiesItOrSaysWhyNot) {
  make_link_archives(src, root / "left");
  fs::create_symlink("../../outside", src / "up");
  run("cd " + testing::single_quoted(src) + " && tar rf " + testing::single_quoted(root / "left" / "links.tar") + " up");
  struct Case {
    const char* archive;
    const char* member;
    const char* link;  // the link that comes out; none: nothing does
  };
  const Case cases[] = {
      {"links.tar", "rel_link", "normal.txt"},
      {"links.zip", "rel_link", "normal.txt"},
      {"links.tar", "up", nullptr},
      {"links.tar", "evil", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + ": " + c.member);
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    point_at(root / "left" / c.archive, c.member);
    copy_with_f5();
    if (c.link) {
      EXPECT_EQ(without_modes(tree_of(root / "right")), (Tree{{c.member, {'l', 0, c.link}}})) << shown();
      EXPECT_EQ(shown().find("left out"), std::string::npos) << shown();
    } else {
      EXPECT_TRUE(fs::is_empty(root / "right")) << shown();
      EXPECT_EQ(shown().find("Copied"), std::string::npos) << shown();
      EXPECT_NE(shown().find(tr("archive.member_is_link", {{"name", c.member}, {"target", c.member == std::string("up") ? "../../outside" : "/etc/passwd"}})), std::string::npos) << shown();
    }
    app.screens().modal.reset();
    app.input().status_line.reset();
  }
}

// A tar keeps the data of hard-linked files once, in the first of them; the
// others name it. Renaming that member (Shift+F6) renames what its links
// name, and deleting it (F8) gives its data to the first link kept, which
// the later links then name: GNU tar unpacks every file kept with its bytes.
TEST_F(ArchiveTreeTest, HardLinksOfATarFollowTheMemberTheyName) {
  fs::create_directories(src);
  testing::write_file(src / "aaa", "linked data\n");
  ASSERT_EQ(::link((src / "aaa").c_str(), (src / "yyy").c_str()), 0);
  ASSERT_EQ(::link((src / "aaa").c_str(), (src / "zzz").c_str()), 0);
  struct Change {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> kept;
  };
  fs::path archive;
  const std::vector<Change> changes = {
      {"rename",
       [&] {
         point_at(archive, "aaa");
         KeyChord shift_f6{ChordKey::f(6)};
         shift_f6.shift = true;
         press(shift_f6);
         answer("bbb");
       },
       {"bbb", "yyy", "zzz"}},
      {"delete",
       [&] {
         point_at(archive, "aaa");
         press(KeyChord{ChordKey::f(8)});
         press(Kind::Enter);
       },
       {"yyy", "zzz"}},
  };
  for (const char* kind : {"tar", "tar.gz"}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(kind) + ": " + change.what);
      archive = root / "left" / ("hl-" + std::string(change.what) + "." + kind);
      run("cd " + testing::single_quoted(src) + " && tar caf " + testing::single_quoted(archive) + " aaa yyy zzz");
      change.run();
      const fs::path out = root / "out" / archive.filename();
      fs::create_directories(out);
      run("tar xf " + testing::single_quoted(archive) + " -C " + testing::single_quoted(out));
      Tree want;
      for (const std::string& name : change.kept) want[name] = TreeItem{'f', 0, "linked data\n"};
      EXPECT_EQ(without_modes(tree_of(out)), want) << shown();
    }
  }
}

// A name an archive holds twice is listed once, with its last member's
// size, and F3 shows and F5 copies out that same last member, as tar
// unpacks it.
TEST_F(ArchiveTreeTest, ANameHeldTwiceIsItsLastMember) {
  fs::create_directories(src);
  const std::string in_src = "cd " + testing::single_quoted(src) + " && ";
  testing::write_file(src / "dup.txt", "first\n");
  run(in_src + "tar cf dup.tar dup.txt");
  testing::write_file(src / "dup.txt", "second\n");
  run(in_src + "tar rf dup.tar dup.txt && cp dup.tar " + testing::single_quoted(root / "left" / "dup.tar") +
      " && gzip -c dup.tar > " + testing::single_quoted(root / "left" / "dup.tar.gz"));
  ASSERT_TRUE(testing::run_python(src, "import zipfile, warnings\n"
                                       "warnings.simplefilter('ignore')\n"
                                       "with zipfile.ZipFile('" + (root / "left" / "dup.zip").string() + "', 'w') as z:\n"
                                       "    z.writestr('dup.txt', 'first\\n')\n"
                                       "    z.writestr('dup.txt', 'second\\n')\n"));
  for (const char* name : {"dup.tar", "dup.tar.gz", "dup.zip"}) {
    SCOPED_TRACE(name);
    const fs::path archive = root / "left" / name;
    point_at(archive, "dup.txt");
    EXPECT_EQ(app.panels()[0].current()->size, 7u);
    press(KeyChord{ChordKey::f(3)});
    const auto* viewer = app.screens().modal ? app.screens().modal->as<modal::ViewerScreen>() : nullptr;
    ASSERT_NE(viewer, nullptr) << shown();
    EXPECT_EQ(decoded_lines_range(viewer->viewer, 0, 1, 100), std::vector<std::string>{"second"});
    press(Kind::Esc);
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
    copy_with_f5();
    EXPECT_EQ(testing::read_file(root / "right" / "dup.txt"), "second\n") << shown();
  }
}

// An archive may hold one name twice: zip and tar append (Python's zipfile
// writes both with a warning), and 7-Zip renames one member onto another's
// name. Its folder lists the name once, as its last member; F5 of the
// folder, of everything marked with it, or Ctrl+E of the archive brings
// every member out, the second of the name meeting the first as any copy
// meets a file already there: it is not written over, and the report says
// that a member was left out. F6 moves nothing that would take a member out
// of the archive without its coming out, as the rewrite drops every member
// of the name.
TEST_F(ArchiveTreeTest, AnArchiveHoldingANameTwiceLetsEveryMemberOutAndWritesNothingOver) {
  // f/a.txt "one", f/a.txt "two", f/b.txt "three" and top.txt "top", in
  // that order, but for the 7z, whose second f/a.txt comes after f/b.txt.
  struct Maker {
    const char* ext;
    std::function<void(const fs::path&)> make;
    const char* list;  // prints the member names, {} the archive
  };
  const std::string members_py = "members = [('f/a.txt', b'one'), ('f/a.txt', b'two'), ('f/b.txt', b'three'),"
                                 " ('top.txt', b'top')]\n";
  auto tar_maker = [&](const char* mode) {
    return [&, mode](const fs::path& archive) {
      ASSERT_TRUE(testing::run_python(src, "import io, tarfile\n" + members_py +
                                               "with tarfile.open('" + archive.string() + "', '" + mode + "') as t:\n"
                                               "    for n, d in members:\n"
                                               "        i = tarfile.TarInfo(n)\n"
                                               "        i.size = len(d)\n"
                                               "        i.mode = 0o644\n"
                                               "        t.addfile(i, io.BytesIO(d))\n"));
    };
  };
  const Maker makers[] = {
      {".zip",
       [&](const fs::path& archive) {
         ASSERT_TRUE(testing::run_python(src, "import zipfile, warnings\n"
                                              "warnings.simplefilter('ignore')\n" + members_py +
                                              "with zipfile.ZipFile('" + archive.string() + "', 'w') as z:\n"
                                              "    for n, d in members:\n"
                                              "        z.writestr(n, d)\n"));
       },
       "unzip -Z1 {}"},
      {".tar", tar_maker("w"), "tar tf {}"},
      {".tar.gz", tar_maker("w:gz"), "tar tf {}"},
      {".7z",
       [&](const fs::path& archive) {
         fs::remove_all(src);
         fs::create_directories(src / "f");
         testing::write_file(src / "f/a.txt", "one");
         testing::write_file(src / "f/c.txt", "two");
         testing::write_file(src / "f/b.txt", "three");
         testing::write_file(src / "top.txt", "top");
         run("cd " + testing::single_quoted(src) + " && " +
             with_archive("7zz a -bd {} f/a.txt f/c.txt f/b.txt top.txt >/dev/null", archive) + " && " +
             with_archive("7zz rn -bd {} f/c.txt f/a.txt >/dev/null", archive));
       },
       "7zz l -ba -slt {} | sed -n 's/^Path = //p'"},
  };
  fs::create_directories(src);
  const std::vector<std::string> all_members = {"f/a.txt", "f/a.txt", "f/b.txt", "top.txt"};
  const std::string left_out = tr_plural("archive.left_out_same_name", 1);
  const std::string held_twice = tr("archive.held_twice", {{"name", "f/a.txt"}});
  const std::string one_of_two_moved = tr_plural("error.counted_move", 1, {{"done", "1"}, {"all", "2"}, {"n", "1"}});
  const Tree folder_out = {{"f", {'d', 0, ""}}, {"f/a.txt", {'f', 0, "one"}}, {"f/b.txt", {'f', 0, "three"}}};
  Tree everything_out = folder_out;
  everything_out["top.txt"] = {'f', 0, "top"};
  struct Case {
    const char* what;
    const char* folder;  // in the archive
    const char* cursor;
    bool mark_all;       // Ctrl+A first
    int f;               // 5 copies, 6 moves, 0 Ctrl+E of the archive
    Tree out;            // what the right panel's folder holds after it
    std::vector<std::string> said;  // texts the report holds
    std::vector<std::string> kept;  // the archive's members after it, sorted
  };
  const std::vector<Case> cases = {
      {"F5 of the folder", "", "f", false, 5, folder_out, {left_out}, all_members},
      {"F5 of all", "", "f", true, 5, everything_out, {left_out}, all_members},
      {"Ctrl+E", nullptr, nullptr, false, 0, everything_out, {left_out}, all_members},
      {"F6 of the folder", "", "f", false, 6, {}, {held_twice}, all_members},
      {"F6 of the file held twice", "f", "a.txt", false, 6, {}, {held_twice}, all_members},
      // b.txt moves; a.txt stays in the archive, both of its members.
      {"F6 of all in the folder", "f", "a.txt", true, 6, {{"b.txt", {'f', 0, "three"}}},
       {held_twice, one_of_two_moved}, {"f/a.txt", "f/a.txt", "top.txt"}},
  };
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.ext);
    auto members_of = [&](const fs::path& archive) {
      std::vector<std::string> names;
      std::istringstream lines(testing::command_output(with_archive(maker.list, archive)));
      for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
      std::sort(names.begin(), names.end());
      return names;
    };
    // The folder as the archive lists it, entered by keys.
    app.screens().modal.reset();
    const fs::path listed = root / "left" / (std::string("d") + maker.ext);
    maker.make(listed);
    ASSERT_EQ(members_of(listed), all_members);
    point_at(root / "left", listed.filename().string());
    press(Kind::Enter);
    ASSERT_EQ(app.panels()[0].path, listed) << shown();
    EXPECT_EQ(left_names(), (std::set<std::string>{"f", "top.txt"}));
    enter_by_keys("f");
    EXPECT_EQ(left_names(), (std::set<std::string>{"a.txt", "b.txt"}));
    move_cursor_to("a.txt");
    EXPECT_EQ(app.panels()[0].current()->size, 3u);

    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      app.screens().modal.reset();
      app.input().status_line.reset();
      fs::remove_all(root / "right");
      fs::create_directories(root / "right");
      // An archive of its own each time: a move may have rewritten the one before.
      const fs::path archive = root / "left" / (std::to_string(&c - cases.data()) + maker.ext);
      maker.make(archive);
      const std::string packed = testing::read_file(archive);
      if (c.f == 0) {
        extract_with_ctrl_e(archive.filename().string());
      } else {
        point_at(*c.folder ? archive / c.folder : archive, c.cursor);
        send_right(c.f, c.mark_all);
      }
      // A failure's report heads its dialog, the reasons below it.
      const auto* dialog = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
      const std::string said = (dialog ? dialog->title + "\n" : std::string()) + shown();
      for (const std::string& text : c.said) EXPECT_NE(said.find(text), std::string::npos) << said;
      const fs::path out = c.f == 0 ? only_folder_in(root / "right") : root / "right";
      EXPECT_EQ(without_modes(tree_of(out)), c.out) << said;
      EXPECT_EQ(members_of(archive), c.kept) << said;
      if (c.kept == all_members) {
        EXPECT_TRUE(testing::read_file(archive) == packed) << "the archive was rewritten";
      }
    }
  }
}

// In `folder`: "shared.zip", whose directory sends every entry (a.txt,
// b.txt, c.txt, d/e.txt, d/f.txt) to the same packed bytes, as a zip made
// to fill the disk does, and "plain.zip", the same files each packed on
// its own. Every file holds "the same bytes\n" 2000 times.
bool make_zips_sharing_packed_bytes(const fs::path& folder) {
  fs::create_directories(folder);
  return testing::run_python(folder, R"PY(
import io, struct, zipfile
one = io.BytesIO()
with zipfile.ZipFile(one, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.txt", b"the same bytes\n" * 2000)
    info = z.infolist()[0]
data = one.getvalue()
local = data[:data.rfind(b"PK\x01\x02")]
names = ["a.txt", "b.txt", "c.txt", "d/e.txt", "d/f.txt"]
directory = b""
for name in names:
    n = name.encode()
    directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x0314, 20, 0, 8, 0, 0x5A21, info.CRC,
                             info.compress_size, info.file_size, len(n), 0, 0, 0, 0, 0o100644 << 16, 0) + n
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(names), len(names), len(directory), len(local), 0)
open("shared.zip", "wb").write(local + directory + end)
with zipfile.ZipFile("plain.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for name in names:
        z.writestr(name, b"the same bytes\n" * 2000)
)PY");
}

std::string shared_zip_text() {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "the same bytes\n";
  return s;
}

// A zip whose directory sends every entry to the same packed bytes lets one
// file out at a time: F5 or F6 of a folder of it, or of several files
// marked, is refused before a file is written or taken out of the zip.
TEST_F(ArchiveTreeTest, AZipWhoseFilesSharePackedBytesLetsOnlyOneFileOut) {
  ASSERT_TRUE(make_zips_sharing_packed_bytes(src));
  fs::copy_file(src / "shared.zip", root / "left" / "shared.zip");
  fs::copy_file(src / "plain.zip", root / "left" / "plain.zip");
  const fs::path archive = root / "left" / "shared.zip";
  const std::string packed = testing::read_file(archive);
  const std::string text = shared_zip_text();
  auto empty_right = [&] {
    app.screens().modal.reset();
    fs::remove_all(root / "right");
    fs::create_directories(root / "right");
  };
  point_at(root / "left", "shared.zip");
  press(Kind::Enter);
  ASSERT_EQ(app.panels()[0].path, archive) << shown();

  // One file, the cursor on it and nothing marked, comes out.
  empty_right();
  move_cursor_to("b.txt");
  copy_with_f5();
  EXPECT_EQ(testing::read_file(root / "right" / "b.txt"), text) << shown();

  struct Refused {
    const char* folder;  // in the zip
    const char* cursor;
    bool mark_all;
    int f;  // 5 copies, 6 moves
    const char* reason;
  };
  const Refused refused[] = {
      {"", "d", false, 5, "archive.overlapping"},      // a folder of it
      {"", "a.txt", true, 5, "archive.overlapping"},   // every row: the files and the folder
      {"d", "e.txt", true, 5, "archive.overlapping"},  // two files, no folder
      // One item moved is refused as the zip's rewrite would be.
      {"", "d", false, 6, "archive.overlapping_rewrite"},
      {"", "a.txt", true, 6, "archive.overlapping"},
      {"d", "e.txt", true, 6, "archive.overlapping"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(std::string("F") + std::to_string(r.f) + " " + r.folder + " " + r.cursor +
                 (r.mark_all ? " Ctrl+A" : ""));
    empty_right();
    point_at(*r.folder ? archive / r.folder : archive, r.cursor);
    send_right(r.f, r.mark_all);
    EXPECT_NE(shown().find(tr(r.reason)), std::string::npos) << shown();
    // Several refused: the report leads with the whole reason, not with
    // what follows the ": " in its words.
    if (r.mark_all) {
      EXPECT_TRUE(shown().starts_with(tr(r.reason) + "\n")) << shown();
    }
    EXPECT_TRUE(fs::is_empty(root / "right")) << testing::command_output("ls -AR " + testing::single_quoted(root / "right"));
    EXPECT_TRUE(testing::read_file(archive) == packed) << "the zip was rewritten";
  }

  // A zip whose files have packed bytes of their own lets them all move.
  empty_right();
  point_at(root / "left" / "plain.zip", "a.txt");
  send_right(6, true);
  EXPECT_EQ(without_modes(tree_of(root / "right")), (Tree{{"a.txt", {'f', 0, text}},
                                                          {"b.txt", {'f', 0, text}},
                                                          {"c.txt", {'f', 0, text}},
                                                          {"d", {'d', 0, ""}},
                                                          {"d/e.txt", {'f', 0, text}},
                                                          {"d/f.txt", {'f', 0, text}}}))
      << shown();
  auto kept = read_zip_directory(root / "left" / "plain.zip", 100);
  ASSERT_TRUE(kept) << shown();
  EXPECT_TRUE(kept->empty()) << kept->front().name;
}

// Nor is such a zip rewritten, as every entry kept would be written with
// its own copy of the shared bytes: a zip of a few hundred bytes could grow
// by the packed size once for every entry. F6 of one file out of it, F8 of
// one file, F5 or F6 of a file from the other panel into it, F7 and
// Shift+F6 in it are each refused with the reason before anything is
// written: the zip keeps its bytes, the file moved out is not left in the
// other folder and the file copied in stays where it was. A zip whose files
// have packed bytes of their own takes each change as before.
TEST_F(ArchiveTreeTest, AZipWhoseFilesSharePackedBytesIsNotRewritten) {
  ASSERT_TRUE(make_zips_sharing_packed_bytes(src));
  fs::path archive;  // a zip of its own for each change: no listing of another is taken for it
  // The right panel on `folder`.
  auto right_on = [&](const fs::path& folder) {
    app.panels()[1].path = folder;
    load_panel_listing(app, 1, std::nullopt);
  };
  struct Change {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Change> changes = {
      {"F6 of one file out",
       [&] {
         point_at(archive, "c.txt");
         move_with_f6();
       }},
      {"F8 of one file",
       [&] {
         point_at(archive, "b.txt");
         press(KeyChord{ChordKey::f(8)});
         press(Kind::Enter);
       }},
      {"F5 into it",
       [&] {
         right_on(archive);
         point_at(root / "left", "new.txt");
         copy_with_f5();
       }},
      {"F6 into it",
       [&] {
         right_on(archive);
         point_at(root / "left", "new.txt");
         move_with_f6();
       }},
      {"F7 in it",
       [&] {
         point_at(archive, "a.txt");
         press(KeyChord{ChordKey::f(7)});
         answer("made");
       }},
      {"Shift+F6 in it",
       [&] {
         point_at(archive, "a.txt");
         KeyChord shift_f6{ChordKey::f(6)};
         shift_f6.shift = true;
         press(shift_f6);
         answer("renamed.txt");
       }},
  };
  for (const char* zip : {"shared.zip", "plain.zip"}) {
    const bool shared = std::string(zip) == "shared.zip";
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(zip) + ": " + change.what);
      app.screens().modal.reset();
      archive = root / "left" / (std::to_string(&change - changes.data()) + "-" + zip);
      fs::copy_file(src / zip, archive);
      testing::write_file(root / "left" / "new.txt", "new\n");
      fs::remove_all(root / "right");
      fs::create_directories(root / "right");
      right_on(root / "right");
      const std::string packed = testing::read_file(archive);
      const Tree left = tree_of(root / "left");
      change.run();
      const std::string said = shown();
      app.screens().modal.reset();
      right_on(root / "right");
      if (shared) {
        EXPECT_NE(said.find(tr("archive.overlapping_rewrite")), std::string::npos) << said;
        EXPECT_TRUE(testing::read_file(archive) == packed) << "the zip was rewritten";
        // Nothing else came or went beside the zip, no temporary file either.
        EXPECT_EQ(tree_of(root / "left"), left);
        EXPECT_TRUE(fs::is_empty(root / "right"))
            << testing::command_output("ls -AR " + testing::single_quoted(root / "right"));
      } else {
        EXPECT_EQ(said.find(tr("archive.overlapping_rewrite")), std::string::npos) << said;
        EXPECT_FALSE(testing::read_file(archive) == packed) << said;
        auto members = read_zip_directory(archive, 100);
        ASSERT_TRUE(members) << said;
        EXPECT_NE(members->size(), 0u);
      }
    }
  }
}

// A file or a folder of a commit, copied with F5 from the commit's folder
// into an archive open in the other panel, goes into the archive as the
// commit holds it, as a copy from a plain folder goes in, and nothing taken
// out of the commit on the way stays behind. Into the first part of a split
// 7z it is refused as read-only, not said to exist.
TEST_F(ArchiveTreeTest, F5OutOfACommitIntoAnArchivePacksWhatTheCommitHolds) {
  const fs::path tmp = root / "tmp";
  const fs::path repo = root / "left" / "repo";
  const std::string id = committed_repository(repo, {{"with space.txt", "as committed\n"}, {"docs/inner.txt", "inner\n"}});
  testing::write_file(repo / "with space.txt", "changed since\n");

  fs::create_directories(src);
  testing::write_file(src / "a.txt", "alpha\n");
  const fs::path zip = root / "right" / "src.zip";
  const fs::path volume = root / "right" / "sp.7z.001";
  const std::string in_src = "cd " + testing::single_quoted(src) + " && ";
  run(in_src + "zip -q " + testing::single_quoted(zip) + " a.txt");
  run(in_src + "7zz a -bd -v100k " + testing::single_quoted(root / "right" / "sp.7z") + " a.txt >/dev/null");
  ASSERT_TRUE(fs::exists(volume));

  // Ctrl+G in the repository, Enter on the commit.
  open_commit_by_keys(repo, id, "with space.txt");
  if (HasFatalFailure()) return;
  Panel& left = app.panels()[0];

  const std::string members = "zipinfo -1 " + testing::single_quoted(zip);
  const std::string volume_bytes = testing::read_file(volume);
  for (const auto& [name, into, packed] : std::vector<std::tuple<std::string, fs::path, std::string>>{
           {"with space.txt", zip, "a.txt\nwith space.txt\n"},
           {"docs", zip, "a.txt\nwith space.txt\ndocs/\ndocs/inner.txt\n"},
           {"with space.txt", volume, ""}}) {
    SCOPED_TRACE(name + " into " + into.filename().string());
    app.screens().modal.reset();
    app.panels()[1].path = into;
    load_panel_listing(app, 1, std::nullopt);
    move_cursor_to(name);
    press(KeyChord{ChordKey::f(5)});
    ASSERT_NE(prompt(), nullptr) << shown();
    EXPECT_EQ(prompt()->field, into.string());
    press(Kind::Enter);
    if (packed.empty()) {
      EXPECT_NE(shown().find(tr("disk_image.read_only")), std::string::npos) << shown();
      EXPECT_EQ(shown().find("exists"), std::string::npos) << shown();
      EXPECT_EQ(testing::read_file(volume), volume_bytes);
    } else {
      const std::string copied = tr("status.copied", {{"what", items_label({left.path / name})}});
      EXPECT_EQ(shown().rfind(copied, 0), 0u) << shown();
      EXPECT_EQ(testing::command_output(members), packed);
    }
  }
  EXPECT_EQ(testing::command_output("unzip -p " + testing::single_quoted(zip) + " 'with space.txt'"), "as committed\n");
  EXPECT_EQ(testing::command_output("unzip -p " + testing::single_quoted(zip) + " docs/inner.txt"), "inner\n");
  EXPECT_TRUE(fs::is_empty(tmp)) << testing::command_output("ls -A " + testing::single_quoted(tmp));
}

// `size` bytes of noise, the same at every run; deflate keeps them as they
// are, in stored blocks.
std::string noise(std::size_t size) {
  std::mt19937_64 gen(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xff);
  return bytes;
}

// In `folder`, a.tar.gz made by tar of "src" (rand.bin, 300,000 bytes of
// noise, and two small files), and two copies that fail its gzip check:
// changed.tar.gz with eight bytes of the noise changed, its trailer left
// alone, and zeroed.tar.gz with only the CRC of its trailer zeroed. The
// noise.
std::string make_tar_gz_that_fail_their_check(const fs::path& folder, const fs::path& work) {
  const std::string rand = noise(300000);
  fs::create_directories(work / "src");
  testing::write_file(work / "src" / "rand.bin", rand);
  testing::write_file(work / "src" / "a.txt", "small a\n");
  testing::write_file(work / "src" / "b.txt", "small b\n");
  const fs::path intact = folder / "a.tar.gz";
  EXPECT_TRUE(testing::run_shell("cd " + testing::single_quoted(work) + " && tar czf " +
                                 testing::single_quoted(intact) + " src"));
  const std::string bytes = testing::read_file(intact);
  std::string changed = bytes;
  const std::size_t at = changed.find(rand.substr(150000, 32));
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) changed.replace(at + 8, 8, "\xde\xad\xbe\xef\xde\xad\xbe\xef");
  std::string zeroed = bytes;
  zeroed.replace(zeroed.size() - 8, 4, std::string(4, '\0'));
  testing::write_file(folder / "changed.tar.gz", changed);
  testing::write_file(folder / "zeroed.tar.gz", zeroed);
  return rand;
}

// A tar.gz whose data no longer matches its gzip check copies nothing out: F5
// of a folder, of one file, of every file at once and Ctrl+E of the archive
// each say the check failed and leave nothing behind, whether its data was
// changed or only the CRC in its trailer. The archive it was damaged from
// still comes out byte for byte.
TEST_F(ArchiveTreeTest, ATarGzThatFailsItsCheckCopiesNothingOut) {
  const std::string rand = make_tar_gz_that_fail_their_check(root / "left", src);
  const std::string failed = tr("archive.gzip_check_failed");
  for (const char* name : {"a.tar.gz", "changed.tar.gz", "zeroed.tar.gz"}) {
    SCOPED_TRACE(name);
    const bool sound = std::string(name) == "a.tar.gz";
    const fs::path archive = root / "left" / name;
    auto empty_right = [&] {
      app.screens().modal.reset();
      fs::remove_all(root / "right");
      fs::create_directories(root / "right");
    };
    // What one way of copying gave: the noise at `file` out of the intact
    // archive; the check's reason, and nothing at all, out of a damaged one.
    auto expect_outcome = [&](const fs::path& file) {
      if (sound) {
        EXPECT_TRUE(testing::read_file(file) == rand) << file << ": " << shown();
        return;
      }
      EXPECT_NE(shown().find(failed), std::string::npos) << shown();
      EXPECT_TRUE(fs::is_empty(root / "right")) << testing::command_output("ls -AR " + testing::single_quoted(root / "right"));
    };
    // Enter lists it: the listing reads no further than the tar's end.
    app.screens().modal.reset();
    point_at(root / "left", name);
    press(Kind::Enter);
    ASSERT_EQ(app.panels()[0].path, archive) << shown();

    empty_right();
    point_at(archive, "src");
    copy_with_f5();
    expect_outcome(root / "right" / "src" / "rand.bin");

    empty_right();
    point_at(archive / "src", "rand.bin");
    copy_with_f5();
    expect_outcome(root / "right" / "rand.bin");

    empty_right();
    point_at(archive / "src", "rand.bin");
    copy_all_with_f5();
    expect_outcome(root / "right" / "rand.bin");
    if (sound) {
      EXPECT_EQ(testing::read_file(root / "right" / "b.txt"), "small b\n");
    }

    empty_right();
    extract_with_ctrl_e(name);
    expect_outcome(sound ? only_folder_in(root / "right") / "src" / "rand.bin" : fs::path());
  }
}

// A rewrite of a tar.gz that fails its gzip check (F8 on a member) says so
// and leaves the archive as it was, rather than write its wrong bytes
// again under a new check that holds. The intact one is rewritten.
TEST_F(ArchiveTreeTest, ARewriteOfATarGzThatFailsItsCheckLeavesItAsItWas) {
  make_tar_gz_that_fail_their_check(root / "left", src);
  for (const char* name : {"a.tar.gz", "changed.tar.gz", "zeroed.tar.gz"}) {
    SCOPED_TRACE(name);
    app.screens().modal.reset();
    const fs::path archive = root / "left" / name;
    const std::string before = testing::read_file(archive);
    point_at(archive / "src", "a.txt");
    press(KeyChord{ChordKey::f(8)});
    press(Kind::Enter);
    const std::string names = testing::command_output("tar tzf " + testing::single_quoted(archive) + " 2>&1");
    if (std::string(name) == "a.tar.gz") {
      EXPECT_EQ(names.find("src/a.txt"), std::string::npos) << names << shown();
      EXPECT_NE(names.find("src/rand.bin"), std::string::npos) << names;
      continue;
    }
    EXPECT_NE(shown().find(tr("archive.gzip_check_failed")), std::string::npos) << shown();
    EXPECT_TRUE(testing::read_file(archive) == before);
  }
}

// A tar.bz2 whose data was changed says bzip2 found it damaged, not that
// the tar headers its decoder gave are: on Enter, in the panel's reason,
// and on Ctrl+E, which leaves nothing.
TEST_F(ArchiveTreeTest, ADamagedTarBz2SaysItsDataIsDamaged) {
  fs::create_directories(src / "src");
  testing::write_file(src / "src" / "rand.bin", noise(300000));
  testing::write_file(src / "src" / "a.txt", "small a\n");
  const fs::path archive = root / "left" / "c.tar.bz2";
  run("cd " + testing::single_quoted(src) + " && tar cjf " + testing::single_quoted(archive) + " src");
  std::string bytes = testing::read_file(archive);
  bytes.replace(150000, 8, "\xde\xad\xbe\xef\xde\xad\xbe\xef");
  testing::write_file(archive, bytes);
  const std::string damaged = tr("archive.bzip2_damaged");
  const std::string header = tr("archive.tar_damaged");

  point_at(root / "left", "c.tar.bz2");
  press(Kind::Enter);
  Panel& left = app.panels()[0];
  ASSERT_EQ(left.path, root / "left");
  ASSERT_TRUE(left.listing_error) << shown();
  EXPECT_NE(left.listing_error->find(damaged), std::string::npos) << *left.listing_error;
  EXPECT_EQ(left.listing_error->find(header), std::string::npos) << *left.listing_error;

  extract_with_ctrl_e("c.tar.bz2");
  EXPECT_NE(shown().find(damaged), std::string::npos) << shown();
  EXPECT_EQ(shown().find(header), std::string::npos) << shown();
  EXPECT_TRUE(fs::is_empty(root / "right"));
}

// An ISO cut short says why it does not open on Enter, in the panel's
// reason and on the status line, and why it does not unpack on Ctrl+E,
// which leaves nothing: 7-Zip lists the files of such an image and fails
// without a word on its error output. One that 7-Zip cannot open at all
// keeps the reason 7-Zip gives.
TEST_F(ArchiveTreeTest, AnIsoCutShortSaysWhyItDoesNotOpenOrUnpack) {
  testing::ScopedRunningSettings settings;
  settings.disk_images(true);
  fs::create_directories(src);
  for (int i = 0; i < 4; ++i) testing::write_file(src / ("f" + std::to_string(i) + ".bin"), noise(100000));
  const fs::path left = root / "left";
  const fs::path whole = root / "whole.iso";
  run("xorriso -as mkisofs -quiet -R -J -V MYLABEL -o " + testing::single_quoted(whole) + " " +
      testing::single_quoted(src) + " 2>/dev/null && head -c 300000 " + testing::single_quoted(whole) + " > " +
      testing::single_quoted(left / "cut.iso"));
  testing::write_file(left / "zero.iso", "");
  const std::pair<const char*, std::string> cases[] = {
      {"cut.iso", tr("archive.sevenzip_damaged")},
      {"zero.iso", "Cannot open the file as archive"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    app.screens().modal.reset();
    point_at(left, name);
    press(Kind::Enter);
    Panel& panel = app.panels()[0];
    ASSERT_EQ(panel.path, left) << shown();
    ASSERT_TRUE(panel.listing_error) << shown();
    EXPECT_NE(panel.listing_error->find(reason), std::string::npos) << *panel.listing_error;
    EXPECT_NE(shown().find(reason), std::string::npos) << shown();

    extract_with_ctrl_e(name);
    EXPECT_NE(shown().find(reason), std::string::npos) << shown();
    EXPECT_NE(shown().find((left / name).string() + ": "), std::string::npos) << shown();
    EXPECT_TRUE(fs::is_empty(root / "right")) << testing::command_output("ls -AR " + testing::single_quoted(root / "right"));
  }
}

// Ctrl+E on a disk image where 7-Zip is not installed says what to install
// at the head of its dialog, the whole sentence, not only its command.
TEST_F(ArchiveTreeTest, UnpackingAnImageWithout7ZipSaysWhatToInstall) {
  testing::ScopedRunningSettings settings;
  settings.disk_images(true);
  fs::create_directories(src);
  testing::write_file(src / "a.txt", "a\n");
  run("xorriso -as mkisofs -quiet -R -o " + testing::single_quoted(root / "left" / "disk.iso") + " " +
      testing::single_quoted(src) + " 2>/dev/null");
  const fs::path empty_path = root / "bin";
  fs::create_directories(empty_path);
  env.set("PATH", empty_path.string());
  extract_with_ctrl_e("disk.iso");
  const auto* dialog = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
  ASSERT_NE(dialog, nullptr) << shown();
  const std::string head = dialog->text.substr(0, dialog->text.find('\n'));
  EXPECT_EQ(head.rfind("To look inside it, install 7-Zip", 0), 0u) << dialog->text;
  EXPECT_TRUE(fs::is_empty(root / "right")) << testing::command_output("ls -AR " + testing::single_quoted(root / "right"));
}

// F5 out of an archive or a disk image to a folder that is not there,
// typed with a trailing "/", says that the folder does not exist, as a
// copy between folders does, of several items and of one, and writes
// nothing; the work folder a member comes out through is never named.
// Several items to a new name without the "/" go into a folder of that
// name.
TEST_F(ArchiveTreeTest, F5OutOfAnArchiveToAFolderThatIsNotThereSaysSo) {
  testing::ScopedRunningSettings settings;
  settings.disk_images(true);
  fs::create_directories(src / "docs");
  testing::write_file(src / "a.txt", "a\n");
  testing::write_file(src / "b.txt", "b\n");
  testing::write_file(src / "docs" / "c.txt", "c\n");
  const fs::path left = root / "left";
  const fs::path right = root / "right";
  const std::pair<const char*, std::string> made[] = {
      {"t.zip", "cd " + testing::single_quoted(src) + " && zip -qr " + testing::single_quoted(left / "t.zip") + " ."},
      {"disk.iso", "xorriso -as mkisofs -quiet -R -o " + testing::single_quoted(left / "disk.iso") + " " +
                       testing::single_quoted(src) + " 2>/dev/null"},
      {"ext4.img", "mke2fs -q -t ext4 -d " + testing::single_quoted(src) + " -L EXTLBL " +
                       testing::single_quoted(left / "ext4.img") + " 8M >/dev/null"},
  };
  KeyChord ctrl_a{ChordKey::ch('a')};
  ctrl_a.ctrl = true;
  for (const auto& [archive, command] : made) {
    run(command);
    // The items marked (all of them, or the row under the cursor) to `target`.
    auto copy_to = [&](bool all, const fs::path& target) {
      app.screens().modal.reset();
      point_at(left / archive, "a.txt");
      if (all) press(ctrl_a);
      press(KeyChord{ChordKey::f(5)});
      answer(target.string());
      app.panels()[0].marks.clear();
    };
    const std::pair<bool, std::string> missing[] = {{true, "out2"}, {false, "out/zz"}};
    for (const auto& [all, folder] : missing) {
      SCOPED_TRACE(std::string(archive) + " to " + folder + "/");
      copy_to(all, (right / folder).string() + "/");
      EXPECT_NE(shown().find(tr("err.no_target_folder", {{"folder", (right / folder).string()}})), std::string::npos)
          << shown();
      EXPECT_EQ(shown().find(".quendral-t"), std::string::npos) << shown();
      EXPECT_TRUE(fs::is_empty(right)) << testing::command_output("ls -AR " + testing::single_quoted(right));
    }
    SCOPED_TRACE(std::string(archive) + " to a new name");
    copy_to(true, right / "made");
    EXPECT_EQ(testing::read_file(right / "made" / "a.txt"), "a\n") << shown();
    EXPECT_EQ(testing::read_file(right / "made" / "docs" / "c.txt"), "c\n") << shown();
    fs::remove_all(right / "made");
  }
}

// A file or a folder of a commit copied with F5 to a folder that is not
// there, typed with a trailing "/", is refused as a copy from a plain
// folder is, and nothing is made; to a new name without the "/" the item
// takes that name.
TEST_F(ArchiveTreeTest, F5OutOfACommitToAFolderThatIsNotThereSaysSo) {
  const fs::path repo = root / "left" / "repo";
  const std::string id = committed_repository(repo, {{"a.txt", "a\n"}, {"docs/inner.txt", "inner\n"}});
  const fs::path right = root / "right";

  open_commit_by_keys(repo, id, "a.txt");
  if (HasFatalFailure()) return;

  for (const std::string name : {"a.txt", "docs"}) {
    SCOPED_TRACE(name);
    app.screens().modal.reset();
    move_cursor_to(name);
    press(KeyChord{ChordKey::f(5)});
    answer((right / "missing").string() + "/");
    EXPECT_NE(shown().find(tr("err.no_target_folder", {{"folder", (right / "missing").string()}})), std::string::npos)
        << shown();
    EXPECT_TRUE(fs::is_empty(right)) << testing::command_output("ls -AR " + testing::single_quoted(right));
  }
  app.screens().modal.reset();
  move_cursor_to("docs");
  press(KeyChord{ChordKey::f(5)});
  answer((right / "made").string());
  EXPECT_EQ(testing::read_file(right / "made" / "inner.txt"), "inner\n") << shown();
}

}  // namespace
}  // namespace quendral
