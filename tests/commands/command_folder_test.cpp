// A command typed on the command line or picked from the user menu while
// the panel stands in a place that is no folder on the disk: a repository's
// history, a commit folder in it, an archive opened as a folder. The shell
// would have nowhere to start, so nothing is handed to the terminal; the
// command row says why in place of the typed line. In a folder on the disk the
// same keys start the command there.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/commands/dispatch.h"
#include "app/shell/handover.h"
#include "app/commands/key_entry.h"
#include "app/shell/open_item.h"
#include "app/ui/command_row.h"
#include "commands_fixture.h"
#include "core/config/key_map.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/child_process.h"
#include "core/text/quoting.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;
using Kind = ChordKey::Kind;

class CommandFolderTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CONFIG_HOME", (root / "config").string());  // no scripts of the user's
    app.looks().key_map = build_key_map(default_key_table()).value();
    UserCommand hello;
    hello.key = "x";
    hello.label = "Say hello";
    hello.command = "echo hello";
    app.looks().config.user_menu = std::vector<UserCommand>{hello};
    app.panels().active = 0;
  }

  void press(KeyChord key) {
    handle_key_event(app, key);
    app.jobs().pump(app);
  }
  void press(Kind key) { press(KeyChord{ChordKey::named(key)}); }
  void type(const std::string& text) {
    for (char c : text) press(KeyChord{ChordKey::ch(static_cast<char32_t>(c))});
  }
  // The left panel's cursor, by keys, on the entry whose name begins with
  // `start`.
  void cursor_by_keys(const std::string& start) {
    Panel& panel = app.panels()[0];
    press(Kind::Home);
    for (std::size_t i = 0; i < panel.entries.size() && !panel.current()->name.str().starts_with(start); ++i)
      press(Kind::Down);
    ASSERT_TRUE(panel.current() && panel.current()->name.str().starts_with(start))
        << start << " is not listed in " << panel.path;
  }
  // Enter on the entry of the left panel whose name begins with `start`.
  void enter_by_keys(const std::string& start) {
    cursor_by_keys(start);
    press(Kind::Enter);
  }
  bool listed(const std::string& start) {
    for (const PanelEntry& e : app.panels()[0].entries)
      if (e.name.str().starts_with(start)) return true;
    return false;
  }
  const ShellRequest* request() const { return std::get_if<ShellRequest>(&app.input().terminal_request); }

  // "ls" Enter, then F2 and the entry's key, where the left panel stands.
  void expect_refused_here() {
    const fs::path here = app.panels()[0].path;
    SCOPED_TRACE(here.string());
    const std::string refusal = tr("status.command_off_disk", {{"dir", here.string()}});
    app.input().status_line.reset();
    type("ls");
    press(Kind::Enter);
    EXPECT_EQ(request(), nullptr) << request()->folder;
    EXPECT_EQ(status_text(app).value_or(""), refusal) << "the command row shows why";

    app.input().status_line.reset();
    press(KeyChord{ChordKey::f(2)});
    ASSERT_TRUE(app.screens().modal) << "F2 opens the user menu";
    press(KeyChord{ChordKey::ch(U'x')});
    EXPECT_EQ(request(), nullptr) << request()->folder;
    EXPECT_EQ(app.input().status_line.value_or(""), refusal);
    EXPECT_EQ(app.panels()[0].path, here);
  }

  testing::ScopedEnv env;
};

TEST_F(CommandFolderTest, NoCommandStartsInAHistoryOrAnArchiveAndOneStartsInAFolderOnTheDisk) {
  testing::GitRepo repo;
  repo.write("a.txt", "a\n");
  const std::string id = repo.commit("First").substr(0, 7);
  testing::write_file(root / "left" / "docs.zip", testing::zip_bytes({{"inner/b.txt", "b\n"}}));
  Panel& left = app.panels()[0];

  // Ctrl+G in the repository: its history, then Enter on the commit.
  change_panel_folder(app, 0, repo.root());
  ASSERT_TRUE(pump_until([&] { return left.vcs != nullptr; }));
  press(KeyChord{ChordKey::ch(U'g'), true, false, false});
  ASSERT_EQ(left.path, repo.root() / "@history");
  ASSERT_TRUE(pump_until([&] { return listed(id); }));
  expect_refused_here();
  enter_by_keys(id);
  ASSERT_TRUE(pump_until([&] { return listed("a.txt"); })) << left.path;
  ASSERT_EQ(left.path.parent_path(), repo.root() / "@history");
  expect_refused_here();

  // Enter on an archive, and on a folder inside it.
  change_panel_folder(app, 0, root / "left");
  ASSERT_TRUE(pump_until([&] { return listed("docs.zip"); }));
  enter_by_keys("docs.zip");
  ASSERT_TRUE(pump_until([&] { return listed("inner"); })) << left.path;
  ASSERT_EQ(left.path, root / "left" / "docs.zip");
  expect_refused_here();
  enter_by_keys("inner");
  ASSERT_TRUE(pump_until([&] { return listed("b.txt"); })) << left.path;
  expect_refused_here();

  // Back in a folder on the disk, both run there.
  change_panel_folder(app, 0, root / "left");
  ASSERT_TRUE(pump_until([&] { return listed("docs.zip"); }));
  type("ls");
  press(Kind::Enter);
  ASSERT_NE(request(), nullptr);
  EXPECT_EQ(request()->command, "ls");
  EXPECT_EQ(request()->folder, root / "left");
  app.input().terminal_request = std::monostate{};
  press(KeyChord{ChordKey::f(2)});
  press(KeyChord{ChordKey::ch(U'x')});
  ASSERT_NE(request(), nullptr);
  EXPECT_EQ(request()->command, "echo hello");
  EXPECT_EQ(request()->folder, root / "left");
}

// F3 on a member of an archive with a viewer program of the user's fills the
// command line with that program on the copy taken out of the archive. Enter
// runs it in the copy's folder, although the panel stands inside the
// archive. Edited by hand, cleared and typed again, or left standing while
// the panel moves, the line is a typed command in the archive and is refused
// as one.
TEST_F(CommandFolderTest, TheViewerLineFilledForAMemberRunsInsideTheArchiveAndAnEditedOneDoesNot) {
  env.set("XDG_CACHE_HOME", (root / "cache").string());  // where the copy is taken out to
  env.set("SHELL", "/bin/sh");
  const fs::path said = root / "viewed.txt";
  const fs::path viewer = root / "show";
  testing::write_file(viewer, "#!/bin/sh\nprintf '%s\\n' \"$1\" \"$(pwd)\" > " + shell_quote(said.native()) + "\n");
  fs::permissions(viewer, fs::perms::owner_all);
  app.looks().config.viewer = shell_quote(viewer.native());
  testing::write_file(root / "left" / "docs.zip", testing::zip_bytes({{"inner/b.txt", "b words\n"}}));
  Panel& left = app.panels()[0];
  const fs::path inner = root / "left" / "docs.zip" / "inner";

  // Into the archive by keys, F3 on its member: the line the viewer fills in.
  const auto f3_on_member = [&] {
    change_panel_folder(app, 0, root / "left");
    ASSERT_TRUE(pump_until([&] { return listed("docs.zip"); }));
    enter_by_keys("docs.zip");
    ASSERT_TRUE(pump_until([&] { return listed("inner"); })) << left.path;
    enter_by_keys("inner");
    ASSERT_TRUE(pump_until([&] { return listed("b.txt"); })) << left.path;
    ASSERT_EQ(left.path, inner);
    cursor_by_keys("b.txt");
    app.input().terminal_request = std::monostate{};
    press(KeyChord{ChordKey::f(3)});
    ASSERT_TRUE(pump_until([&] { return !app.input().command_line.empty(); })) << status_text(app).value_or("");
    EXPECT_TRUE(app.input().command_line.starts_with(app.looks().config.viewer.value() + " "))
        << app.input().command_line;
  };

  f3_on_member();
  if (HasFatalFailure()) return;
  press(Kind::Enter);
  const ShellRequest* run = request();
  ASSERT_NE(run, nullptr) << status_text(app).value_or("");
  Result<CapturedOutput> ran = spawn_with_pipes(shell_request_command(*run), 20, 4096);
  ASSERT_TRUE(ran) << render(ran.error());
  ASSERT_TRUE(ran->success()) << ran->err;
  // The viewer got the copy and ran in the copy's folder, on the disk.
  const std::string lines = testing::read_file(said);
  const std::size_t end = lines.find('\n');
  ASSERT_NE(end, std::string::npos) << lines;
  const fs::path copy = lines.substr(0, end);
  EXPECT_EQ(lines.substr(end + 1), copy.parent_path().string() + "\n");
  EXPECT_EQ(run->folder, copy.parent_path());
  EXPECT_TRUE(copy.string().starts_with((root / "cache").string())) << copy;
  EXPECT_EQ(testing::read_file(copy), "b words\n");
  EXPECT_EQ(left.path, inner);

  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"the last character taken back and typed again",
       [&] {
         const char last = app.input().command_line.back();
         press(Kind::Backspace);
         type(std::string(1, last));
       }},
      {"Esc, and the same line typed",
       [&] {
         const std::string line = app.input().command_line;
         press(Kind::Esc);
         ASSERT_TRUE(app.input().command_line.empty());
         type(line);
       }},
      {"the panel gone up a folder, still in the archive",
       [&] {
         press(KeyChord{ChordKey::named(Kind::PageUp), true, false, false});
         ASSERT_TRUE(pump_until([&] { return listed("inner"); })) << left.path;
         ASSERT_EQ(left.path, root / "left" / "docs.zip");
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    f3_on_member();
    if (HasFatalFailure()) return;
    const std::string filled = app.input().command_line;
    c.change();
    if (HasFatalFailure()) return;
    ASSERT_EQ(app.input().command_line, filled);
    press(Kind::Enter);
    EXPECT_EQ(request(), nullptr) << request()->folder;
    EXPECT_EQ(status_text(app).value_or(""), tr("status.command_off_disk", {{"dir", left.path.string()}}));
  }
}

}  // namespace
}  // namespace quendral::testing_commands
