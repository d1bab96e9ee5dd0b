/*
 * Sends a single event with the written report, the error from writing it, or the store's own path
 * when no report comes back. A failed write does not fall back to showing the store.
 */
#include "app/jobs/store_report_job.h"

#include <utility>

#include "core/i18n/render.h"
#include "core/store/store_report.h"

namespace quendral {

void store_report_job(Sender<StoreReportMade> sender, std::filesystem::path store, DiskReportWays ways) {
  StoreReportMade made;
  if (auto report = store_file_report(store)) {
    auto written = disk_report_text(store, *report, [](const Message& m) { return render(m); }, ways);
    if (written)
      made.view = std::move(*written);
    else
      made.error = std::move(written).error();
  } else {
    made.view = std::move(store);
  }
  sender.send(std::move(made));
}

}  // namespace quendral
