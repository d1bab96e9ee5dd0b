#pragma once
// What the checksum, split and join work reports while it runs, and the
// throttle that lets at most one report through every 100 ms.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quendral {

struct ChecksumProgress {
  std::string name;              // the file being worked on
  std::uint64_t index = 0;       // files or entries before it
  std::uint64_t count = 0;       // files or entries in all
  std::uint64_t bytes_done = 0;  // over the whole job
  std::uint64_t bytes_all = 0;
};

// Where the work sends its progress (a job body forwards it to its channel).
using ProgressSink = std::function<void(const ChecksumProgress&)>;

// One per run, used by the work's own thread only.
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  // The first report always passes: the last one counts as made a second
  // before `start`.
  explicit ProgressThrottle(Clock::time_point start = Clock::now()) : last_(start - std::chrono::seconds(1)) {}

  // True, and `now` remembered, when at least kInterval has passed since the
  // last report that passed; a clock that reads earlier passes nothing.
  bool pass(Clock::time_point now = Clock::now());

 private:
  Clock::time_point last_;
};

// Sends `progress` to `sink` when the throttle lets it pass; a dropped
// report is not sent later.
void send_progress_throttled(ProgressThrottle& throttle, const ProgressSink& sink, const ChecksumProgress& progress);

}  // namespace quendral
