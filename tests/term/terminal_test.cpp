/*
 * Runs the terminal functions against a real pseudo-terminal and checks both its settings and the
 * bytes that cross it. Each test that needs one opens its own Pty, passes the tty side to the code
 * and plays the emulator on the master side: bytes written there arrive as typed keys, and the
 * program's output is drained there. Raw mode is state of the process, as disable_raw_mode takes
 * no descriptor, so the Pty destructor ends it before the next test.
 */
#include "app/term/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace quendral::term {
namespace {

// A pseudo-terminal pair: the program's side (`tty`) and the side a terminal
// emulator would hold (`master`).
struct Pty {
  int master = -1;
  int tty = -1;
  Pty() {
    struct winsize ws {};
    ws.ws_col = 100;
    ws.ws_row = 30;
    EXPECT_EQ(openpty(&master, &tty, nullptr, nullptr, &ws), 0);
  }
  ~Pty() {
    // Comes before the closes, because the old settings are put back on a tty that must still be
    // open. It must also succeed when raw mode is already off or never was on, as in several of
    // these tests.
    EXPECT_TRUE(disable_raw_mode());
    close(master);
    close(tty);
  }
  // Everything that can be read from `fd` within a short wait.
  static std::string drain(int fd) {
    std::string out;
    char buf[512];
    struct pollfd p {fd, POLLIN, 0};
    // The 100 ms start anew after each read, so the loop ends once the descriptor has been quiet
    // that long.
    while (::poll(&p, 1, 100) > 0) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

TEST(RawMode, PassesBytesThroughUnchangedAndRestoresTheSettings) {
  Pty pty;
  struct termios before {};
  ASSERT_EQ(tcgetattr(pty.tty, &before), 0);
  // The tty must start in line mode, or the checks for cleared flags below would prove nothing.
  ASSERT_TRUE(before.c_lflag & ICANON);

  ASSERT_TRUE(enable_raw_mode(pty.tty));
  EXPECT_TRUE(raw_mode_enabled());
  struct termios raw {};
  ASSERT_EQ(tcgetattr(pty.tty, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(raw.c_oflag & OPOST);

  // Input: no line buffering, no CR translation, Ctrl+C and Ctrl+S as bytes, no echo.
  const std::string typed = "a\r\x03\x13\x1b[A";
  ASSERT_EQ(write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(Pty::drain(pty.tty), typed);
  // With echo on, the typed bytes would come back here.
  EXPECT_EQ(Pty::drain(pty.master), "");
  // Output: a line feed stays a line feed.
  ASSERT_TRUE(write_all(pty.tty, "x\ny"));
  EXPECT_EQ(Pty::drain(pty.master), "x\ny");

  ASSERT_TRUE(disable_raw_mode());
  EXPECT_FALSE(raw_mode_enabled());
  struct termios after {};
  ASSERT_EQ(tcgetattr(pty.tty, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(TerminalSize, ReadsTheWindowSize) {
  Pty pty;
  auto size = terminal_size(pty.tty);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (Size{100, 30}));

  struct winsize zero {};
  // Both sides share one window size, so the tty sees what is set on the master. A size of 0 × 0
  // gives no size.
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &zero), 0);
  EXPECT_FALSE(terminal_size(pty.tty));

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  auto not_a_tty = terminal_size(p[0]);
  ASSERT_FALSE(not_a_tty);
  EXPECT_EQ(not_a_tty.error().os_code(), ENOTTY);
  close(p[0]);
  close(p[1]);
}

TEST(TerminalModes, WriteTheirExactSequences) {
  // Five sequences of eight bytes each, such as "\x1b[?1000h".
  EXPECT_EQ(kMouseOn.size(), 40u);
  EXPECT_EQ(kMouseOff.size(), 40u);
  Pty pty;
  ASSERT_TRUE(enable_raw_mode(pty.tty));
  ASSERT_TRUE(enter_alternate_screen(pty.tty));
  ASSERT_TRUE(enable_mouse_capture(pty.tty));
  ASSERT_TRUE(enable_bracketed_paste(pty.tty));
  ASSERT_TRUE(hide_cursor(pty.tty));
  EXPECT_EQ(Pty::drain(pty.master),
            "\x1b[?1049h"
            "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h"
            "\x1b[?2004h"
            "\x1b[?25l");

  ASSERT_TRUE(disable_bracketed_paste(pty.tty));
  ASSERT_TRUE(disable_mouse_capture(pty.tty));
  ASSERT_TRUE(leave_alternate_screen(pty.tty));
  ASSERT_TRUE(show_cursor(pty.tty));
  // The mouse modes go off in the reverse of the order in which they went on.
  EXPECT_EQ(Pty::drain(pty.master),
            "\x1b[?2004l"
            "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l"
            "\x1b[?1049l"
            "\x1b[?25h");
}

TEST(TerminalModes, RestoreAfterAFaultUndoesEverything) {
  Pty pty;
  struct termios before {};
  ASSERT_EQ(tcgetattr(pty.tty, &before), 0);
  ASSERT_TRUE(enable_raw_mode(pty.tty));
  // Only raw mode was turned on, yet the sequences that end the other modes are expected too.
  restore_terminal_now(pty.tty);
  EXPECT_FALSE(raw_mode_enabled());
  struct termios after {};
  ASSERT_EQ(tcgetattr(pty.tty, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // Mouse and paste off first, then the settings back, the alternate screen left, the cursor shown.
  std::string out = Pty::drain(pty.master);
  EXPECT_EQ(out,
            "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l"
            "\x1b[?2004l"
            "\x1b[?1049l"
            "\x1b[?25h");
}

TEST(TerminalModes, ResizeSignalWakesThePipe) {
  // Must come before the raise: SIGWINCH is ignored by default, and nothing would reach the pipe.
  auto fd = resize_signal_fd();
  ASSERT_TRUE(fd);
  EXPECT_EQ(*resize_signal_fd(), *fd);  // one pipe for the process
  ASSERT_EQ(raise(SIGWINCH), 0);
  struct pollfd p {*fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  char buf[16];
  EXPECT_GT(read(*fd, buf, sizeof buf), 0);
}

}  // namespace
}  // namespace quendral::term
