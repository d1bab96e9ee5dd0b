/*
 * Switches the terminal to raw mode and back, keeping the state in globals so that a signal or
 * terminate handler can undo it too. g_saved counts only while g_raw_fd is not -1, and g_fault_fd
 * is where the restore sequences go after a fault. Ordinary code returns through disable_raw_mode,
 * a fault through restore_terminal_now, and both clear g_raw_fd once the settings are back. Size
 * changes take a separate path, as bytes in a pipe.
 */
#include "app/term/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>

namespace quendral::term {

namespace {

// Saved terminal settings, readable from a signal handler.
struct termios g_saved;
std::atomic<int> g_raw_fd{-1};
std::atomic<int> g_fault_fd{-1};
std::atomic<bool> g_restoring{false};
int g_resize_pipe[2] = {-1, -1};

// write(2) of a whole fixed string; async-signal-safe. False on failure.
bool write_raw(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP};

void on_fault_signal(int sig) {
  // The interrupted code may be about to read errno, which the write and tcsetattr calls below can
  // change.
  int saved_errno = errno;
  int fd = g_fault_fd.load();
  if (fd >= 0) restore_terminal_now(fd);
  errno = saved_errno;
  // SA_RESETHAND has put the default action back: raise it again.
  ::raise(sig);
}

std::terminate_handler g_previous_terminate = nullptr;

void on_terminate() {
  int fd = g_fault_fd.load();
  if (fd >= 0) restore_terminal_now(fd);
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void on_resize_signal(int) {
  int saved_errno = errno;
  char b = 1;
  // A full pipe makes this write fail at once instead of blocking; the bytes already waiting still
  // announce the change.
  [[maybe_unused]] ssize_t n = ::write(g_resize_pipe[1], &b, 1);
  errno = saved_errno;
}

}  // namespace

Status write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, "terminal");
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

Status enable_raw_mode(int fd) {
  // A second call must not reach tcgetattr: it would save the raw settings over the original ones.
  if (g_raw_fd.load() >= 0) return {};
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) return Error::os(errno, "terminal");
  g_saved = t;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return Error::os(errno, "terminal");
  // Stored only after g_saved is filled and the switch has worked, so a descriptor here means
  // there is something to put back.
  g_raw_fd.store(fd);
  return {};
}

Status disable_raw_mode() {
  int fd = g_raw_fd.load();
  if (fd < 0) return {};
  // On failure g_raw_fd stays set, so the call can be repeated.
  if (::tcsetattr(fd, TCSANOW, &g_saved) != 0) return Error::os(errno, "terminal");
  g_raw_fd.store(-1);
  return {};
}

bool raw_mode_enabled() { return g_raw_fd.load() >= 0; }

Result<Size> terminal_size(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return Error::os(errno, "terminal");
  // The ioctl can succeed and still report zero columns or rows.
  if (ws.ws_col == 0 || ws.ws_row == 0) return Error::os(ENOTTY, "terminal");
  return Size{ws.ws_col, ws.ws_row};
}

void restore_terminal_now(int out_fd) {
  // Two faults at once (a signal during the terminate handler) restore once.
  if (g_restoring.exchange(true)) return;
  if (write_raw(out_fd, kMouseOff)) write_raw(out_fd, kBracketedPasteOff);
  int raw_fd = g_raw_fd.load();
  if (raw_fd >= 0 && ::tcsetattr(raw_fd, TCSANOW, &g_saved) == 0) g_raw_fd.store(-1);
  write_raw(out_fd, kLeaveAlternateScreen);
  write_raw(out_fd, kShowCursor);
  g_restoring.store(false);
}

void install_terminal_restore_on_fault(int out_fd) {
  // Set before the handlers go in, so that the first fault already finds its descriptor.
  g_fault_fd.store(out_fd);
  struct sigaction sa {};
  sa.sa_handler = on_fault_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kFaultSignals) ::sigaction(sig, &sa, nullptr);
  auto previous = std::set_terminate(on_terminate);
  // On a repeated call the previous handler is on_terminate itself; storing it would make it call
  // itself without end.
  if (previous != on_terminate) g_previous_terminate = previous;
}

Result<int> resize_signal_fd() {
  if (g_resize_pipe[0] >= 0) return g_resize_pipe[0];
  int p[2];
  if (::pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) return Error::os(errno, "terminal");
  // Both ends are in place before the handler is installed, since it writes to the second one.
  g_resize_pipe[0] = p[0];
  g_resize_pipe[1] = p[1];
  struct sigaction sa {};
  sa.sa_handler = on_resize_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (::sigaction(SIGWINCH, &sa, nullptr) != 0) return Error::os(errno, "terminal");
  return g_resize_pipe[0];
}

}  // namespace quendral::term
