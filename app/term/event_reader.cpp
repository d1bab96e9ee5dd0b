/*
 * Waits on the input, resize and wake descriptors and turns what arrives into a queue of events.
 * Bytes go through read_input into the decoder, and what it yields is appended to ready_, from
 * whose front read takes. read_answers and cursor_position pump the same decoder and queue while
 * they wait for a reply, so keys typed meanwhile keep their order. poll also flushes bytes the
 * decoder has held too long.
 */
#include "app/term/event_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/term/terminal.h"

namespace quendral::term {

void EventReader::take(std::vector<Event> events) {
  for (auto& e : events) ready_.push_back(std::move(e));
}

Status EventReader::read_input(std::size_t most) {
  char buf[4096];
  ssize_t n;
  do {
    n = ::read(in_, buf, std::min(most, sizeof buf));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // Nothing to read yet is a success without events, so callers simply wait again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return Error::os(errno, "terminal");
  }
  if (n == 0) return Error::os(EIO, "terminal");  // the terminal is gone
  last_input_ = Clock::now();
  // Has to come before feed: once the window for late replies is over, the same bytes must decode
  // as a key again.
  if (decoder_.awaits_position() && last_input_ > positions_awaited_until_) decoder_.stop_awaiting_positions();
  take(decoder_.feed(std::string_view(buf, static_cast<size_t>(n))));
  return {};
}

Result<bool> EventReader::poll(int timeout_ms) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto start = Clock::now();
  bool first = true;
  while (true) {
    if (!ready_.empty()) return true;

    // How long until the held bytes count as complete.
    int hold_ms = -1;
    if (decoder_.pending()) {
      const int wait = decoder_.in_paste() ? kPasteWaitMs : kEscapeWaitMs;
      auto since = duration_cast<milliseconds>(Clock::now() - last_input_).count();
      if (since >= wait) {
        take(decoder_.flush());
        continue;
      }
      // With a 100 ms timeout and an Esc that came 10 ms ago, hold_ms is 15, and the wait below is
      // cut to 15.
      hold_ms = wait - static_cast<int>(since);
    }
    int left_ms = -1;
    if (timeout_ms >= 0) {
      auto spent = duration_cast<milliseconds>(Clock::now() - start).count();
      left_ms = spent >= timeout_ms ? 0 : timeout_ms - static_cast<int>(spent);
      // `first` lets a timeout of 0 still look at the descriptors once.
      if (left_ms == 0 && !first) return false;
    }
    first = false;
    int wait_ms = left_ms;
    if (hold_ms >= 0 && (wait_ms < 0 || hold_ms < wait_ms)) wait_ms = hold_ms;

    // A wake-up counts only for a wait: a look without waiting is followed
    // by the run loop's other work anyway.
    const int wake = timeout_ms != 0 ? wake_ : -1;
    // ::poll ignores negative descriptors, so an absent one just keeps its slot.
    struct pollfd fds[3] = {{in_, POLLIN, 0}, {resize_, POLLIN, 0}, {wake, POLLIN, 0}};
    int r = ::poll(fds, 3, wait_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, "terminal");
    }
    if (wake >= 0 && (fds[2].revents & POLLIN)) {
      char drain[64];
      // Reads until nothing is left, which needs a non-blocking descriptor.
      while (::read(wake, drain, sizeof drain) > 0) {
      }
      // Input or a resize from the same round is handled before a wake-up can end the wait.
      if (ready_.empty() && !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN))
        return false;
    }
    if (resize_ >= 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (::read(resize_, drain, sizeof drain) > 0) {
      }
      // Several size changes drained together give one event with the current size.
      if (auto size = terminal_size(size_fd_)) ready_.push_back(ResizeEvent{size->width, size->height});
    }
    // A hang-up or error is read too, so that read_input reports it instead of the loop spinning.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (auto st = read_input(); !st) return st.error();
    }
  }
}

std::optional<std::string> EventReader::read_answers(Clock::time_point deadline,
                                                     const std::function<bool(std::string_view)>& complete) {
  constexpr std::size_t kMostPerRead = 256;
  decoder_.keep_answers(true);
  std::string answers;
  bool done = false;
  while (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    struct pollfd fd = {in_, POLLIN, 0};
    const int r = ::poll(&fd, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (!read_input(kMostPerRead)) break;
    answers += decoder_.take_answers();
    // Gets everything collected so far, as one answer may be split over several reads.
    done = complete(answers);
  }
  decoder_.keep_answers(false);
  (void)decoder_.take_answers();
  if (!done) return std::nullopt;
  return answers;
}

std::optional<CursorPosition> EventReader::cursor_position(Clock::time_point deadline) {
  constexpr std::size_t kMostPerRead = 256;
  (void)decoder_.take_position();  // a late answer to an earlier question
  decoder_.await_position();
  // The later limit wins, so a new question never shortens the wait for an older reply.
  positions_awaited_until_ = std::max(positions_awaited_until_, deadline + std::chrono::milliseconds(kLatePositionMs));
  for (;;) {
    // Looked at before the time, so a reply from the last read counts even past the deadline.
    if (std::optional<CursorPosition> at = decoder_.take_position()) return at;
    // Rounded up: the wait ends at the deadline, not just before it.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    struct pollfd fd = {in_, POLLIN, 0};
    const int r = ::poll(&fd, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    if (!read_input(kMostPerRead)) return std::nullopt;
  }
}

Result<Event> EventReader::read() {
  // A wake-up makes poll return false with nothing queued, hence the loop.
  while (ready_.empty()) {
    auto ready = poll(-1);
    if (!ready) return ready.error();
  }
  Event e = std::move(ready_.front());
  ready_.pop_front();
  return e;
}

Result<std::optional<Event>> EventReader::next(int timeout_ms) {
  auto ready = poll(timeout_ms);
  if (!ready) return ready.error();
  if (!*ready) return std::optional<Event>{};
  auto e = read();
  if (!e) return e.error();
  return std::optional<Event>{std::move(*e)};
}

}  // namespace quendral::term
