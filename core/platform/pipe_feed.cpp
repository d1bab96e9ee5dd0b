/*
 * Writes a text, or a text followed by part of a file, into a pipe and closes the pipe's
 * descriptor on every path, which lets the reader see the end. A reader that leaves early just
 * ends the feeding; the caller is not told.
 */
#include "core/platform/pipe_feed.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <ctime>
#include <vector>

namespace quendral {

namespace {

// Writes all of `bytes`; false once the pipe takes no more.
bool write_all(int fd, const char* bytes, std::size_t size) {
  // One write may take only part of the bytes, so the rest is offered again from `at`.
  std::size_t at = 0;
  while (at < size) {
    const ssize_t n = ::write(fd, bytes + at, size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// Feeds the pipe with SIGPIPE held off the thread, then closes it.
template <class Feed>
void feed_without_pipe_signal(int fd, Feed feed) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  feed();
  ::close(fd);
  const timespec none{0, 0};
  // Takes a SIGPIPE left pending by a failed write, without waiting, so it cannot strike later if
  // the signal is unblocked.
  while (sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
  }
}

}  // namespace

void feed_pipe_and_close(int fd, std::string text) {
  feed_without_pipe_signal(fd, [&] { write_all(fd, text.data(), text.size()); });
}

void feed_pipe_from_file_and_close(int fd, std::string head, int file, std::uint64_t length) {
  feed_without_pipe_signal(fd, [&] {
    if (!write_all(fd, head.data(), head.size())) return;
    std::vector<char> buffer(65536);
    while (length > 0) {
      // Never asks for more than is left: a length of 70000 is read as at most 65536, then the
      // rest.
      const ssize_t n = ::read(file, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size())));
      if (n < 0 && errno == EINTR) continue;
      // A file shorter than `length` ends the feed early; `file` itself stays open.
      if (n <= 0) return;
      if (!write_all(fd, buffer.data(), static_cast<std::size_t>(n))) return;
      length -= static_cast<std::uint64_t>(n);
    }
  });
}

}  // namespace quendral
