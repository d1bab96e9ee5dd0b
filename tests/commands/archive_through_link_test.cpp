// An archive reached through a symbolic link and changed through the keys
// (Shift+F6 on a member of it opened as a folder): the rewritten archive
// takes the link's own name as a regular file, and the file the link pointed
// to keeps its bytes, as nothing is ever changed behind a link. The same
// archive opened by its own path is rewritten where it stands.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "app/commands/key_entry.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "core/i18n/tr.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Kind = ChordKey::Kind;

struct LinkedArchiveKind {
  const char* ending;
  const char* make;  // run in the source folder; {} is the archive
  const char* list;  // prints one member name a line; {} is the archive
};

const LinkedArchiveKind kLinkedKinds[] = {
    {".zip", "zip -q {} a.txt b.txt", "zipinfo -1 {}"},
    {".tar", "tar cf {} a.txt b.txt", "tar tf {}"},
};

std::string filled_in(std::string command, const fs::path& archive) {
  command.replace(command.find("{}"), 2, testing::single_quoted(archive));
  return command;
}

bool is_link(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_regular_file_itself(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The temporary files of a rewrite left in `folder`.
std::vector<std::string> rewrite_leftovers_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const std::string& name : testing::names_in(folder))
    if (name.find(".quendral-t") != std::string::npos) out.push_back(name);
  return out;
}

class ArchiveThroughLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    env.set("XDG_CACHE_HOME", (root / "cache").string()).set("XDG_DATA_HOME", (root / "data").string());
    fs::create_directories(src);
    fs::create_directories(store);
    fs::create_directories(work);
    testing::write_file(src / "a.txt", "alpha\n");
    testing::write_file(src / "b.txt", "beta\n");
    app.jobs().set_launcher([](std::function<void()> body) { body(); });
    app.panels().listing_wait = std::chrono::seconds(10);
    app.panels()[1].path = work;
    load_panel_listing(app, 1, std::nullopt);
  }
  static App keyed_app() {
    Result<KeyMap> keys = build_key_map(default_key_table());
    EXPECT_TRUE(keys.ok());
    return App(Looks(default_config(), keys.ok() ? *keys : KeyMap{}));
  }

  // The archive `name` of the kind in the store folder, of mode 0640.
  fs::path make_archive(const LinkedArchiveKind& kind, const std::string& name) {
    const fs::path archive = store / name;
    const std::string command = "cd " + testing::single_quoted(src) + " && " + filled_in(kind.make, archive);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(::chmod(archive.c_str(), 0640), 0);
    return archive;
  }
  std::string members_of(const LinkedArchiveKind& kind, const fs::path& archive) {
    return testing::command_output(filled_in(kind.list, archive));
  }

  // The left panel, active, on the archive `archive` opened as a folder,
  // the cursor on `member`; Shift+F6, the new name typed over the field,
  // Enter.
  void rename_member(const fs::path& archive, const std::string& member, const std::string& new_name) {
    app.panels().active = 0;
    Panel& panel = app.panels()[0];
    panel.path = archive;
    load_panel_listing(app, 0, member);
    ASSERT_TRUE(panel.current() && panel.current()->name == member) << member << " is not listed in " << archive;
    KeyChord shift_f6{ChordKey::f(6)};
    shift_f6.shift = true;
    handle_key_event(app, shift_f6);
    app.jobs().pump(app);
    auto* prompt = app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr;
    ASSERT_NE(prompt, nullptr) << shown();
    prompt->field = new_name;
    handle_key_event(app, KeyChord{ChordKey::named(Kind::Enter)});
    app.jobs().pump(app);
  }
  // The left panel listed again: whether it shows `name`.
  bool panel_lists(const std::string& name) {
    load_panel_listing(app, 0, name);
    const PanelEntry* at = app.panels()[0].current();
    return at != nullptr && at->name == name;
  }
  std::string shown() const {
    if (app.screens().modal && app.screens().modal->as<modal::Message>())
      return app.screens().modal->as<modal::Message>()->text;
    return app.input().status_line.value_or("");
  }

  testing::ScratchDir scratch;
  fs::path root = scratch.path();
  fs::path src = root / "src";
  fs::path store = root / "store";
  fs::path work = root / "work";
  testing::ScopedEnv env;
  App app = keyed_app();
};

TEST_F(ArchiveThroughLinkTest, ARenameThroughALinkLeavesTheLinkedArchiveAsItWas) {
  for (const LinkedArchiveKind& kind : kLinkedKinds) {
    SCOPED_TRACE(kind.ending);
    const fs::path target = make_archive(kind, std::string("linked") + kind.ending);
    const std::string before = testing::read_file(target);
    const fs::path link = work / (std::string("lnk") + kind.ending);
    fs::create_symlink(fs::path("..") / "store" / target.filename(), link);

    rename_member(link, "a.txt", "renamed.txt");

    EXPECT_EQ(testing::read_file(target), before) << shown();
    EXPECT_EQ(members_of(kind, target), "a.txt\nb.txt\n");
    EXPECT_EQ(testing::mode_of(target), 0640u);
    ASSERT_FALSE(is_link(link)) << shown();
    ASSERT_TRUE(is_regular_file_itself(link)) << shown();
    EXPECT_EQ(members_of(kind, link), "renamed.txt\nb.txt\n") << shown();
    // The permission bits of the archive it stood for.
    EXPECT_EQ(testing::mode_of(link), 0640u);
    EXPECT_TRUE(rewrite_leftovers_in(work).empty());
    EXPECT_TRUE(rewrite_leftovers_in(store).empty());
    // The panel shows the archive as it is now.
    EXPECT_TRUE(panel_lists("renamed.txt")) << shown();
    EXPECT_FALSE(panel_lists("a.txt"));
    // A second change goes into the new archive, the old one still untouched.
    rename_member(link, "b.txt", "second.txt");
    EXPECT_EQ(members_of(kind, link), "renamed.txt\nsecond.txt\n") << shown();
    EXPECT_EQ(testing::read_file(target), before);
    // A change inside an archive is not taken back, and Ctrl+Z reaches
    // behind the link no more than the change did.
    app.screens().modal.reset();
    handle_key_event(app, KeyChord{ChordKey::ch(U'z'), true});
    app.jobs().pump(app);
    EXPECT_EQ(shown(), tr("undo.nothing"));
    EXPECT_EQ(members_of(kind, link), "renamed.txt\nsecond.txt\n");
    EXPECT_EQ(testing::read_file(target), before);
    app.screens().modal.reset();
  }
}

TEST_F(ArchiveThroughLinkTest, AnArchiveOpenedByItsOwnPathIsRewrittenWhereItStands) {
  for (const LinkedArchiveKind& kind : kLinkedKinds) {
    SCOPED_TRACE(kind.ending);
    const fs::path archive = make_archive(kind, std::string("own") + kind.ending);
    // A link to it elsewhere is left alone, and still leads to it.
    const fs::path link = work / (std::string("to-own") + kind.ending);
    fs::create_symlink(archive, link);

    rename_member(archive, "a.txt", "renamed.txt");

    ASSERT_TRUE(is_regular_file_itself(archive)) << shown();
    EXPECT_EQ(members_of(kind, archive), "renamed.txt\nb.txt\n") << shown();
    EXPECT_EQ(testing::mode_of(archive), 0640u);
    EXPECT_TRUE(is_link(link));
    EXPECT_EQ(members_of(kind, link), "renamed.txt\nb.txt\n");
    EXPECT_TRUE(rewrite_leftovers_in(store).empty());
    EXPECT_TRUE(panel_lists("renamed.txt")) << shown();
    app.screens().modal.reset();
  }
}

}  // namespace
}  // namespace quendral
