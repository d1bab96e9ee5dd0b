#pragma once
// Reads terminal input from a file descriptor one event at a time.
//
// `poll` waits a bounded time until an event is ready; `read` hands out
// exactly one event and keeps the rest for later calls. An Esc byte with
// nothing behind it is held for `kEscapeWaitMs` in case a key sequence
// follows; after that it is the Esc key.

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "app/term/event.h"
#include "app/term/input_decoder.h"
#include "core/base/result.h"

namespace quendral::term {

class EventReader {
 public:
  // How long an Esc waits for the rest of a key sequence.
  static constexpr int kEscapeWaitMs = 25;
  // How long a paste without its end waits for more before it is delivered.
  static constexpr int kPasteWaitMs = 1000;
  // How long after its deadline the answer to a cursor position question
  // is still told from a key.
  static constexpr int kLatePositionMs = 10000;

  // `input_fd` is the terminal; `resize_fd`, when not -1, becomes readable
  // when the window size changed (see resize_signal_fd), and `size_fd` is
  // asked for the new size.
  explicit EventReader(int input_fd, int resize_fd = -1, int size_fd = -1)
      : in_(input_fd), resize_(resize_fd), size_fd_(size_fd < 0 ? input_fd : size_fd) {}

  // Also ends a wait of `poll` (which then returns false) when `fd` becomes
  // readable; what was written to it is read and dropped. For work that
  // finished on another thread and wants to be shown at once.
  void set_wake_fd(int fd) { wake_ = fd; }

  // True once an event is ready, false when `timeout_ms` passed without one
  // or a wake-up came (0: do not wait; negative: wait as long as it takes).
  // The end of the input is an error.
  Result<bool> poll(int timeout_ms);
  // The next event; waits for one when none is ready.
  Result<Event> read();
  // Both in one: an event within `timeout_ms`, or none.
  Result<std::optional<Event>> next(int timeout_ms);

  // Reads the terminal's answers to a query just written, until `complete`
  // finds all that came whole or `deadline` passes. Keys typed meanwhile
  // are kept for `read`, and no answer ever becomes a key. Each step waits
  // at most the time left and reads at most 256 bytes. None at the
  // deadline, on a failed read or at the end of the input.
  std::optional<std::string> read_answers(std::chrono::steady_clock::time_point deadline,
                                          const std::function<bool(std::string_view)>& complete);

  // Reads the terminal's answer to a cursor position question just written
  // (ESC [ 6 n) until it comes or `deadline` passes. Keys typed meanwhile
  // are kept for `read`. None at the deadline, on a failed read or at the
  // end of the input: the answer is then still awaited for
  // kLatePositionMs, and when it comes it is dropped rather than read as
  // the key its bytes also spell (F3 with modifiers).
  std::optional<CursorPosition> cursor_position(std::chrono::steady_clock::time_point deadline);

 private:
  using Clock = std::chrono::steady_clock;
  Status read_input(std::size_t most = 4096);
  void take(std::vector<Event> events);

  int in_;
  int resize_;
  int size_fd_;
  int wake_ = -1;
  InputDecoder decoder_;
  std::deque<Event> ready_;
  Clock::time_point last_input_{};
  // Until when a late answer to a cursor position question is awaited.
  Clock::time_point positions_awaited_until_{};
};

}  // namespace quendral::term
