#pragma once
// Reads the text of files on a thread of its own, in the order they were
// handed over, so that the next files are being read while the store takes
// the texts of the last ones. Texts read but not yet taken are held up to a
// byte cap; past it the reader waits for the taker.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/stop.h"

namespace quendral {

struct TextRead {
  std::string path;
  std::uint64_t size = 0;
  std::size_t limit = 0;
};

struct ReadText {
  std::optional<std::string> text;
  // An outside program run for this file was killed at its deadline.
  bool deadline_passed = false;
};

class TextReadAhead {
 public:
  using Reader = std::function<std::optional<std::string>(const TextRead&)>;

  // The reader thread runs under `stop` (as its current stop flag) and
  // reads each file with `read`.
  TextReadAhead(Reader read, std::size_t held_cap, std::optional<StopFlag> stop);
  // Stops reading after the file in hand and waits for the thread.
  ~TextReadAhead();
  TextReadAhead(const TextReadAhead&) = delete;
  TextReadAhead& operator=(const TextReadAhead&) = delete;

  void add(std::vector<TextRead> reads);
  // The text of the oldest file handed over and not yet taken; waits until
  // it is read. Only call it for a file that was handed over.
  ReadText take();
  // Whether a text is read and not yet taken, so that take() would not wait.
  bool ready();

 private:
  void run();

  Reader read_;
  std::size_t held_cap_;
  std::optional<StopFlag> stop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TextRead> waiting_;
  std::deque<ReadText> read_texts_;
  std::size_t held_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace quendral
