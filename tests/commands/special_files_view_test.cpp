// F3 on what is not a regular file: a named pipe, a socket, a device. The
// key returns at once, whatever is (or is not) at the pipe's other end, and
// the status line says what the file is; of a link that leads nowhere it
// says so, naming the link once. A regular file whose reads would wait is
// viewed without waiting.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/commands/key_entry.h"
#include "app/viewer/viewer.h"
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

// How many of this process's descriptors are open on `path`.
std::size_t descriptors_on(const fs::path& path) {
  std::size_t count = 0;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(fd.path(), link_ec) == path) ++count;
  }
  return count;
}

// F3 on the kernel's log, a regular file whose reads wait for more (only
// root may open it): the viewer shows what there is as it shows a file that
// stopped growing, and Esc leaves nothing reading it, neither a thread
// waiting in a read nor a descriptor; twice, as a user would.
TEST_F(SpecialFilesViewTest, F3OnTheKernelLogShowsWhatThereIsAndEscLeavesNoReader) {
  const fs::path kmsg = "/proc/kmsg";
  const int probe = ::open(kmsg.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << kmsg << " cannot be opened here: " << std::strerror(errno);
  ::close(probe);
  ASSERT_EQ(descriptors_on(kmsg), 0u);

  Panel& panel = app.panels()[0];
  panel.path = kmsg.parent_path();
  panel.entries = {file(kmsg.parent_path(), "kmsg", 0)};
  panel.cursor = 0;
  app.panels().active = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    handle_key_event(app, KeyChord{ChordKey::f(3)});
    ASSERT_TRUE(pump_until([&] { return app.screens().modal && app.screens().modal->is<modal::ViewerScreen>(); }))
        << app.input().status_line.value_or("");
    const Viewer& viewer = app.screens().modal->as<modal::ViewerScreen>()->viewer;
    EXPECT_TRUE(pump_until([&] { return viewer_line_count(viewer).second; })) << viewer_title(viewer);

    handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
    EXPECT_FALSE(app.screens().modal);
    EXPECT_TRUE(pump_until([&] { return descriptors_on(kmsg) == 0; })) << descriptors_on(kmsg) << " left open";
  }
}

// The same anywhere: the viewer, its loader and its searches read a file
// through descriptors that answer at once rather than wait.
TEST_F(SpecialFilesViewTest, TheViewerReadsThroughDescriptorsThatNeverWait) {
  const fs::path notes = root / "left" / "notes.txt";
  touch(notes, "words\n");
  press_f3_on("notes.txt");
  ASSERT_TRUE(pump_until([&] { return app.screens().modal && app.screens().modal->is<modal::ViewerScreen>(); }));
  std::size_t open = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec) != notes) continue;
    // The loader's own descriptor may close meanwhile.
    const int flags = ::fcntl(std::stoi(fd.path().filename().string()), F_GETFL);
    if (flags < 0) continue;
    ++open;
    EXPECT_NE(flags & O_NONBLOCK, 0) << fd.path();
  }
  EXPECT_GE(open, 1u);
}

}  // namespace
}  // namespace quendral
