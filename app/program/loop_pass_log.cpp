/*
 * Measures the work done in one pass of the run loop and appends a line to a file when it exceeds
 * a bound. begin takes the first readings; mark and skip each close the stretch since the last
 * reading, one to name it and the other to leave it out; end does the sums and writes. They share
 * that last reading, so a stretch is counted once. While the log is off, the measuring calls
 * return at once.
 */
#include "app/program/loop_pass_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/shell/jobs.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace {

// The fraction is cut off, not rounded: 1.9 ms gives 1.
long long whole_ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The processor time the calling thread has used.
std::chrono::nanoseconds thread_processor_time() {
  struct timespec t {};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return {};
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// How long the calling thread has waited, ready to run, for a processor
// (the second figure of its schedstat); zero where the system does not say.
std::chrono::nanoseconds waited_for_processor() {
  const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[128];
  // One byte is kept back for the terminator that strtoull needs.
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return {};
  text[got] = '\0';
  // The first parse serves only to move `end` past the first figure; the second then skips the
  // space. From "1200 350 7" it gets 350.
  char* end = nullptr;
  (void)std::strtoull(text, &end, 10);
  const unsigned long long waited = std::strtoull(end, nullptr, 10);
  return std::chrono::nanoseconds(waited);
}

}  // namespace

LoopPassLog::LoopPassLog(std::optional<std::filesystem::path> file, std::chrono::milliseconds slow)
    : file_(std::move(file)), slow_(slow) {}

bool loop_pass_log_built() {
#ifdef QUENDRAL_LOOP_PASS_LOG
  return true;
#else
  return false;
#endif
}

// Settles the bound and the file: values from the environment win over the defaults, and with
// neither a named file nor a data folder there is no log.
LoopPassLog LoopPassLog::for_this_build() {
  if (!loop_pass_log_built()) {
    return LoopPassLog(std::nullopt);
  } else {
    std::chrono::milliseconds slow = kSlowPass;
    if (const char* bound = std::getenv("QUENDRAL_SLOW_PASS_MS"); bound && *bound) {
      char* end = nullptr;
      const long ms = std::strtol(bound, &end, 10);
      // The whole text has to be a number of zero or more: "20" is taken, while "20ms" and "-5"
      // leave the default bound.
      if (end && *end == '\0' && ms >= 0) slow = std::chrono::milliseconds(ms);
    }
    if (const char* named = std::getenv("QUENDRAL_SLOW_PASS_LOG"); named && *named)
      return LoopPassLog(std::filesystem::path(named), slow);
    if (std::optional<std::filesystem::path> data = app_data_dir())
      return LoopPassLog(*data / "slow-passes.log", slow);
    return LoopPassLog(std::nullopt);
  }
}

void LoopPassLog::begin() {
  if (!on()) return;
  began_ = last_ = Clock::now();
  processor_at_begin_ = processor_at_last_ = thread_processor_time();
  processor_left_out_ = {};
  // The system's figure is a running total for the thread, so end needs this reading to subtract.
  queued_at_begin_ = waited_for_processor();
  left_out_ = {};
  listing_waits_ = {};
  parts_.clear();
  named_ = 0;
}

// Names the stretch since the last reading if it took at least 1 ms or `always` is set. The
// readings move on even when nothing is named, so that a short stretch is not charged to the next
// part.
void LoopPassLog::mark(std::string_view what, bool always) {
  if (!on()) return;
  const Clock::time_point now = Clock::now();
  const Clock::duration took = now - last_;
  last_ = now;
  processor_at_last_ = thread_processor_time();
  if (took < std::chrono::milliseconds(1) && !always) return;
  // A flood of typed-ahead keys is named by its first ones.
  constexpr int kNamedParts = 12;
  // Parts 1 to 12 are written, the 13th adds one ellipsis, and later ones add nothing.
  if (++named_ > kNamedParts) {
    if (named_ == kNamedParts + 1) parts_ += "; …";
    return;
  }
  if (!parts_.empty()) parts_ += "; ";
  parts_ += what;
  parts_ += ' ';
  parts_ += std::to_string(whole_ms(took));
  parts_ += " ms";
}

void LoopPassLog::mark_jobs(const Jobs& jobs) {
  if (!on()) return;
  std::string what = "jobs";
  if (!jobs.last_costs().empty()) {
    what += " [";
    bool first = true;
    for (const Jobs::PassCost& cost : jobs.last_costs()) {
      if (!std::exchange(first, false)) what += ", ";
      what += cost.job + " " + std::to_string(cost.took.count() / 1000) + " ms";
    }
    what += "]";
  }
  mark(what);
}

// Takes the stretch since the last reading out of both the wall time and the processor time that
// end works with.
void LoopPassLog::skip() {
  if (!on()) return;
  const Clock::time_point now = Clock::now();
  left_out_ += now - last_;
  last_ = now;
  const std::chrono::nanoseconds processor = thread_processor_time();
  processor_left_out_ += processor - processor_at_last_;
  processor_at_last_ = processor;
}

// Only wall time is taken out, as a wait uses hardly any processor time. last_ stays as it is, so
// the wait still shows in the part that holds it, and end names it separately.
void LoopPassLog::leave_out(std::chrono::nanoseconds waited) {
  if (!on() || waited <= std::chrono::nanoseconds::zero()) return;
  left_out_ += waited;
  listing_waits_ += waited;
}

void LoopPassLog::end() {
  if (!on()) return;
  const Clock::time_point now = Clock::now();
  // The pass's length is the processor time the loop used: the time it
  // stood ready while a busy machine ran others, and the time the system
  // held it (a page brought in, a lock of the allocator), are the
  // machine's. They are named beside it.
  const std::chrono::nanoseconds worked = thread_processor_time() - processor_at_begin_ - processor_left_out_;
  if (worked <= slow_) return;
  const Clock::duration wall = now - began_ - left_out_;
  // The figures come from separate clocks and a failed reading counts as zero, so a difference may
  // turn out negative and is held at zero. With 50 ms of wall time, 30 worked and 12 queued, 8 ms
  // count as held.
  const Clock::duration queued = std::max(Clock::duration(waited_for_processor() - queued_at_begin_), Clock::duration::zero());
  const Clock::duration held = std::max(wall - worked - queued, Clock::duration::zero());
  named_ = 0;  // the rest is always named
  mark("the rest");
  if (listing_waits_ >= std::chrono::milliseconds(1))
    parts_ += "; of which " + std::to_string(whole_ms(listing_waits_)) + " ms the listing wait, left out";
  const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Adding 1000 and dropping the first digit keeps the leading zeros of the fraction: 12045 ms
  // gives "12", then 1045 cut to "045", so "12.045".
  std::string line = "slow pass " + std::to_string(whole_ms(worked)) + " ms at " + std::to_string(at / 1000) + "." +
                     std::to_string(1000 + at % 1000).substr(1) + " s (" + std::to_string(whole_ms(wall)) +
                     " ms from the wait to the next, " + std::to_string(whole_ms(queued)) +
                     " ms of it waiting for a processor, " + std::to_string(whole_ms(held)) + " ms held): " + parts_ +
                     "\n";
  const int fd = ::open(file_->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A log that cannot be opened costs only this line; the loop goes on.
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

// Ctrl and Shift with key "a" and action "copy" give "Ctrl+Shift+a (copy)"; an empty action leaves
// the brackets out.
std::string describe_key_for_log(bool ctrl, bool alt, bool shift, std::string_view key, std::string_view action) {
  std::string text;
  if (ctrl) text += "Ctrl+";
  if (alt) text += "Alt+";
  if (shift) text += "Shift+";
  text += key;
  if (!action.empty()) {
    text += " (";
    text += action;
    text += ")";
  }
  return text;
}

}  // namespace quendral
