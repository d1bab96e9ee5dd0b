/*
 * Two loops that redraw a percentage on standard error, reading the counters another thread
 * updates in the shared DownloadProgress. Both sleep between lines, so a cancel may be noticed up
 * to 250 ms late.
 */
#include "app/shell/download_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/i18n/tr.h"
#include "core/models/model_download.h"

namespace quendral {

namespace {

constexpr auto kEvery = std::chrono::milliseconds(250);

// `total` must not be 0, as it divides. The division rounds down: 2 of 3 gives 66.
void write_line(std::uint64_t done, std::uint64_t total) {
  const std::string line = "\r" + tr("setup.downloading", {{"percent", std::to_string(done * 100 / total)}});
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void end_line() {
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

void report_progress_until_cancelled(DownloadProgress& progress) {
  while (!progress.cancel) {
    if (const std::uint64_t total = progress.total; total != 0) write_line(progress.done, total);
    std::this_thread::sleep_for(kEvery);
  }
  end_line();
}

void report_progress_until_complete(DownloadProgress& progress) {
  for (;;) {
    const std::uint64_t total = progress.total;
    const std::uint64_t done = progress.done;
    if (total != 0 && done >= total) break;
    // An unknown total of 0 is replaced by 1, so 0 bytes done prints 0 percent instead of dividing
    // by zero.
    write_line(done, std::max<std::uint64_t>(total, 1));
    if (progress.cancel) break;
    std::this_thread::sleep_for(kEvery);
  }
  end_line();
}

}  // namespace quendral
