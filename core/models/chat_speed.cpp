/*
 * Times a fixed quantized product and keeps the lowest cost seen for this machine and program
 * version. chat_speed_estimate runs the measurement through measure_once, which calls
 * measure_chat_speed to read the kept figure, probe afresh and write the file only when the new
 * figure is lower. The result lives in one process-wide Estimate, filled under a once_flag and
 * announced by its done flag. The wording function at the end is separate and only formats the
 * numbers it is given.
 */
#include "core/models/chat_speed.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

#include "core/base/trim.h"
#include "core/models/quant_matmul.h"
#include "core/platform/atomic_write.h"
#include "core/platform/available_parallelism.h"
#include "core/platform/kept_file.h"
#include "core/platform/platform_facts.h"
#include "core/platform/program_folders.h"
#include "core/platform/version.h"

namespace quendral {
namespace {

constexpr std::size_t kProbeRows = 6144, kProbeCols = 2048, kProbeTokens = 8;
// This is 100,663,296 multiply-adds a product, so one that takes 5 ms comes out at about 0.05 ns
// each.
constexpr double kProbeMultiplyAdds = double(kProbeRows) * kProbeCols * kProbeTokens;
constexpr std::chrono::milliseconds kProbeTime{200};

// The file holds the fingerprint on its first line and the number after it. A first line that
// differs in any way makes the figure count as unknown.
std::optional<double> kept_value(const std::filesystem::path& file, const std::string& fingerprint) {
  auto text = read_kept_file(file, 4096, KeptFileLinks::Follow);
  if (!text || !*text) return std::nullopt;
  const std::string& bytes = **text;
  const std::size_t end = bytes.find('\n');
  if (end == std::string::npos || bytes.compare(0, end, fingerprint) != 0) return std::nullopt;
  const std::string_view number = trim(std::string_view(bytes).substr(end + 1));
  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The whole remainder must be one positive, finite number. As the smaller figure wins, a kept
  // zero or negative value would beat every later measurement.
  if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value) || value <= 0)
    return std::nullopt;
  return value;
}

std::optional<double> measured_now() {
  QuantMatrix w;
  w.type = GgmlType::Q4_K;
  w.rows = kProbeRows;
  w.cols = kProbeCols;
  w.bytes.assign(w.rows * w.row_bytes(), 0);
  std::vector<float> x(kProbeTokens * kProbeCols), y(kProbeTokens * kProbeRows);
  std::mt19937 random(1);
  std::normal_distribution<float> normal;
  for (float& v : x) v = normal(random);
  // This first product is left out of the timing, so one-off costs such as touching fresh memory
  // do not count.
  multiply(w, x.data(), kProbeTokens, y.data());
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  double best = INFINITY;
  while (Clock::now() - start < kProbeTime) {
    const Clock::time_point turn = Clock::now();
    int products = 0;
    Clock::time_point now;
    // Products are repeated until the clock has moved, so the interval is never zero. If three
    // products pass before the clock ticks, each is charged a third of it.
    do {
      multiply(w, x.data(), kProbeTokens, y.data());
      ++products;
      now = Clock::now();
    } while (now == turn);
    // Other work on the machine can only lengthen a turn, so the shortest is the closest to the
    // real cost.
    best = std::min(best, std::chrono::duration<double, std::nano>(now - turn).count() / products);
  }
  const double value = best / kProbeMultiplyAdds;
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

// `done` is set after `value` is written, so a thread that sees it true may read `value` without a
// lock.
struct Estimate {
  std::once_flag once;
  std::optional<double> value;
  std::atomic<bool> done{false};
};

Estimate& estimate() {
  static Estimate e;
  return e;
}

void measure_once() {
  std::call_once(estimate().once, [] {
    estimate().value = measure_chat_speed(app_data_dir());
    estimate().done = true;
  });
}

}  // namespace

std::string chat_speed_fingerprint() {
  const unsigned threads = available_parallelism().value_or(1);
  return processor_name() + " \xC3\x97 " + std::to_string(threads) + " \xC2\xB7 " + std::string(kProgramVersion);
}

// The probe runs even when a figure is kept, so a quiet start can improve it and a busy one cannot
// spoil it: with 0.050 kept, 0.062 is dropped and 0.048 replaces it. Without a data folder only
// the fresh value counts.
std::optional<double> measure_chat_speed(const std::optional<std::filesystem::path>& data_dir) {
  const std::string fingerprint = chat_speed_fingerprint();
  const std::optional<std::filesystem::path> file =
      data_dir ? std::optional(*data_dir / "chat-speed.txt") : std::nullopt;
  const std::optional<double> kept = file ? kept_value(*file, fingerprint) : std::nullopt;
  const std::optional<double> fresh = measured_now();
  if (fresh && (!kept || *fresh < *kept)) {
    // The figure is kept for the next start in the program's own folder,
    // made when it is missing; but not in a place whose folders have gone
    // while it was measured (a scratch home removed meanwhile), which
    // would be made again for it alone.
    std::error_code missing;
    if (file && std::filesystem::is_directory(data_dir->parent_path(), missing)) {
      char digits[64];
      // to_chars gives digits that from_chars reads back as the same double, whatever the locale.
      auto done = std::to_chars(digits, digits + sizeof digits, *fresh, std::chars_format::fixed);
      (void)write_file_atomically(*file, fingerprint + "\n" + std::string(digits, done.ptr) + "\n", false);
    }
    return fresh;
  }
  return kept;
}

std::optional<double> chat_speed_estimate() {
  Estimate& e = estimate();
  if (!e.done) measure_once();
  return e.value;
}

bool chat_speed_known() { return estimate().done; }

std::optional<double> chat_speed_if_measured() {
  const Estimate& e = estimate();
  return e.done ? e.value : std::nullopt;
}

Message builtin_ask_estimate_text(double tokens_per_second, double first_word_seconds) {
  char seconds[32] = "?", words[32] = "?";
  if (std::isfinite(first_word_seconds))
    std::snprintf(seconds, sizeof seconds, "%.0f", std::round(std::max(first_word_seconds, 1.0)));
  // 7.3 tokens a second make 5.475 words, shown as "5.5". An unknown rate leaves the "?".
  if (std::isfinite(tokens_per_second))
    std::snprintf(words, sizeof words, "%.1f", std::round(tokens_per_second * 0.75 * 10) / 10);
  Message estimate("ask.builtin_estimate", {{"seconds", seconds}, {"words", words}});
  // A comparison with NaN is false, so an unknown wait falls through to the slow wording.
  if (first_word_seconds < 10) return estimate;
  return Message("ask.builtin_estimate_slow",
                 {message_arg("estimate", std::move(estimate)), message_arg("slow", Message("ask.builtin_slow"))});
}

}  // namespace quendral
