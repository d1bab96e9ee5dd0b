// F4 on a file that the editor must rewrite in place (a second name, another
// owner, a user attribute), typed into and saved with Ctrl+S while the file
// cannot grow: the save is refused before a byte of the file is touched, and
// the next save, once there is room, goes through without asking whether the
// file changed on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "app/editor/editor_screen.h"
#include "app/program/run_loop.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/file_io.h"
#include "tests/support/file_size_limit.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

std::string lines_of(char letter, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(4095, letter) + "\n";
  return out;
}

class InPlaceSaveTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.unset("VISUAL").unset("EDITOR");  // F4 opens the built-in editor
    run_jobs_inline();
    app.looks().key_map = build_key_map(default_key_table()).value();
  }
  void press(const char* chord) { handle_key_event(app, *parse_key_chord(chord)); }
  void type(const std::string& text) {
    for (const char c : text) handle_key_event(app, KeyChord{ChordKey::ch(static_cast<char32_t>(c))});
  }
  const Editor* editor() const {
    if (!app.screens().modal) return nullptr;
    const auto* screen = app.screens().modal->as<modal::EditorScreen>();
    return screen ? &screen->editor : nullptr;
  }
  // F4 on `name` of the left folder, alone in the active panel.
  void edit(const std::string& name) {
    press_on_file(name, *parse_key_chord("F4"));
    ASSERT_NE(editor(), nullptr) << app.input().status_line.value_or("");
  }
  testing::ScopedEnv env;
};

TEST_F(InPlaceSaveTest, ASaveWithoutRoomLeavesTheFileWholeAndTheNextOneGoesThrough) {
  struct Case {
    const char* what;
    // Makes the file one the editor rewrites in place; false when this
    // machine or user cannot.
    std::function<bool(const fs::path&)> in_place;
    std::string old_text;
    bool paste_it_in_front;  // else "more" is typed at the start
    rlim_t room;             // the largest file the process may write
  };
  const Case cases[] = {
      {"a second name, four letters more",
       [](const fs::path& p) {
         fs::create_hard_link(p, p.parent_path() / "second name");
         return true;
       },
       lines_of('B', 4), false, 4 * 4096},
      {"another owner, the whole text pasted in front",
       [](const fs::path& p) { return ::geteuid() == 0 && ::chown(p.c_str(), 1234, 1234) == 0; }, lines_of('C', 3), true,
       3 * 4096 + 512},
      {"a user attribute, four letters more",
       [](const fs::path& p) { return ::setxattr(p.c_str(), "user.note", "kept", 4, 0) == 0; }, lines_of('D', 2), false,
       2 * 4096 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "left");
    fs::create_directories(root / "left");
    const fs::path p = root / "left" / "h.txt";
    testing::write_file(p, c.old_text);
    if (!c.in_place(p)) {
      std::cout << "skipped here: " << c.what << "\n";
      continue;
    }
    struct stat before {};
    ASSERT_EQ(::stat(p.c_str(), &before), 0);

    ASSERT_NO_FATAL_FAILURE(edit("h.txt"));
    if (c.paste_it_in_front)
      handle_paste(app, c.old_text);
    else
      type("more");
    const std::string new_text = (c.paste_it_in_front ? c.old_text : "more") + c.old_text;
    {
      testing::FileSizeLimit full(c.room);
      press("Ctrl+S");
    }
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor_status_text(*editor()).starts_with("Not saved: ")) << editor_status_text(*editor());
    EXPECT_TRUE(editor()->buffer.modified());
    struct stat after {};
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    const std::string kept = testing::read_file(p);
    EXPECT_TRUE(kept == c.old_text) << kept.size() << " bytes, starting " << kept.substr(0, 8);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // With room again: saved in place, with no question about the disk.
    press("Ctrl+S");
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->question, EditorQuestion::None);
    EXPECT_EQ(editor_status_text(*editor()), "Saved h.txt");
    EXPECT_TRUE(testing::read_file(p) == new_text);
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    press("Esc");
  }
}

}  // namespace
}  // namespace quendral
