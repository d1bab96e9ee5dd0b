/*
 * Puts text on the clipboard and opens web addresses. copy_to_clipboard first tries Termux's tool,
 * fed through a pipe by write_before under a deadline, and falls back to a terminal escape
 * sequence on standard output. open_url_and_copy copies first, then asks the system to open the
 * address, and words its answer by whether that worked.
 */
#include "app/commands/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/i18n/tr.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/platform/platform_facts.h"
#include "core/platform/system_opener.h"
#include "core/base/base64.h"

namespace quendral {
namespace {

constexpr std::uint64_t kToolSeconds = 3;

// Writes all of `text` into a pipe before `deadline`. A reader that went
// away fails the write instead of ending the program with SIGPIPE.
bool write_before(int fd, std::string_view text, std::chrono::steady_clock::time_point deadline) {
  // Writing to a pipe without a reader raises SIGPIPE as well as failing with EPIPE. Blocking the
  // signal in this thread keeps it pending, so it can be taken below; restoring the old mask first
  // would deliver it.
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  const int flags = ::fcntl(fd, F_GETFL);
  // A blocking write of a text larger than the pipe's free room could outlast the deadline.
  // Without blocking it fails with EAGAIN instead, and poll waits for room no longer than the time
  // left.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool ok = true;
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (n < 0 && errno == EAGAIN && left.count() > 0) {
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, static_cast<int>(left.count()));
      continue;
    }
    ok = false;
    break;
  }
  if (!ok && errno == EPIPE) {
    const timespec none{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &none);  // the signal the failed write left pending
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

// Termux's own clipboard tool, given the text on its input; true when it
// took it within three seconds.
bool copy_with_termux(std::string_view text) {
  if (!is_termux()) return false;
  const std::optional<std::filesystem::path> tool = find_program("termux-clipboard-set");
  if (!tool) return false;
  ProcessCommand command = host_command(tool->string());
  command.stdin_mode = StdioMode::Pipe;
  command.stdout_mode = StdioMode::Null;
  command.stderr_mode = StdioMode::Null;
  Result<Child> child = spawn(command);
  if (!child) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kToolSeconds);
  const bool written = write_before(child->stdin_fd(), text, deadline);
  // End of input tells the tool that the text is complete, so this comes before the wait; a tool
  // still reading would not exit.
  child->close_stdin();
  const Result<int> status = wait_child_with_deadline(*child, kToolSeconds);
  return written && status.ok() && wait_status_success(*status);
}

}  // namespace

// For "hi" the Base64 is "aGk=", so the result is ESC "]52;c;aGk=" BEL.
std::string clipboard_sequence(std::string_view text) { return "\x1b]52;c;" + standard_base64(text) + "\a"; }

void copy_to_clipboard(std::string_view text) {
  if (copy_with_termux(text)) return;
  std::string sequence = clipboard_sequence(text);
  (void)std::fwrite(sequence.data(), 1, sequence.size(), stdout);
  (void)std::fflush(stdout);
}

std::string open_url_and_copy(const std::string& url) {
  copy_to_clipboard(url);
  if (open_with_system(url)) return tr("features.opened", {{"url", url}});
  return tr("features.copied", {{"url", url}});
}

}  // namespace quendral
