// F3 on what is not a regular file: a named pipe, a socket, a device. The
// key returns at once, whatever is (or is not) at the pipe's other end, and
// the status line says what the file is; of a link that leads nowhere it
// says so, naming the link once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/commands/key_entry.h"
#include "app/viewer/viewer_screen.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class SpecialFilesViewTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.unset("VISUAL").unset("EDITOR").set("XDG_CACHE_HOME", (root / "cache").string());
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;
    app.jobs().set_launcher(nullptr);  // jobs on threads of their own, as in the program
  }

  // F3 on `name` in the left panel; how long the key took. A pipe nobody
  // writes to is given a writer after ten seconds, so that a key that waits
  // on it ends the test instead of hanging it.
  Clock::duration press_f3_on(const std::string& name) {
    const fs::path path = root / "left" / name;
    Panel& panel = app.panels()[0];
    panel.entries = {file(root / "left", name)};
    panel.cursor = 0;
    app.panels().active = 0;
    app.input().status_line.reset();
    std::atomic<bool> returned{false};
    std::thread rescue([&] {
      for (int i = 0; i < 100 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (returned) return;
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    });
    const auto began = Clock::now();
    handle_key_event(app, KeyChord{ChordKey::f(3)});
    const auto took = Clock::now() - began;
    returned = true;
    rescue.join();
    return took;
  }

  // Passes of the job pump until the status line says something.
  void pump_until_status() {
    for (const auto end = Clock::now() + std::chrono::seconds(10); !app.input().status_line && Clock::now() < end;) {
      app.jobs().pump(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  testing::ScopedEnv env;
};

TEST_F(SpecialFilesViewTest, F3OnAPipeASocketOrADeviceSaysWhatItIsWithoutWaiting) {
  const fs::path left = root / "left";
  ASSERT_EQ(::mkfifo((left / "p").c_str(), 0600), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (left / "s").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("/dev/zero", left / "zero.bin");

  for (const char* name : {"p", "s", "zero.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_LT(press_f3_on(name), std::chrono::seconds(2));
    pump_until_status();
    EXPECT_EQ(app.input().status_line,
              (left / name).string() + ": Not a regular file (a pipe or a device): the viewer reads files only.");
    EXPECT_FALSE(app.screens().modal);
  }
  ::close(listener);

  // A regular file beside them still opens in the viewer.
  touch(left / "notes.txt", "words\n");
  press_f3_on("notes.txt");
  for (const auto end = Clock::now() + std::chrono::seconds(10); !app.screens().modal && Clock::now() < end;) {
    app.jobs().pump(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(app.screens().modal);
  EXPECT_TRUE(app.screens().modal->is<modal::ViewerScreen>());
}

// F3 on a link that leads nowhere names it once on the status line: the
// error already begins with its path.
TEST_F(SpecialFilesViewTest, F3OnALinkToNothingNamesItOnce) {
  const fs::path dang = root / "left" / "dang";
  fs::create_symlink("nowhere", dang);
  press_f3_on("dang");
  pump_until_status();
  EXPECT_EQ(app.input().status_line, dang.string() + ": Not found");
  EXPECT_FALSE(app.screens().modal);
}

}  // namespace
}  // namespace quendral
