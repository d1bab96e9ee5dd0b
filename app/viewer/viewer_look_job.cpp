/*
 * Settles what to view, the path itself or a report written about it, then checks that choice and
 * sends a single LookedFile. Failures travel inside it, so the receiver gets its one message
 * either way.
 */
#include "app/viewer/viewer_look_job.h"

#include <utility>

#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/index/index_file_report.h"
#include "core/platform/regular_file.h"
#include "core/store/store_report.h"

namespace quendral {

void viewer_look_job(Sender<LookedFile> sender, std::filesystem::path path, bool builtin, DiskReportWays ways) {
  LookedFile looked;
  looked.viewed = path;
  // A name index means nothing as bytes, nor does a search store; any other
  // SQLite database is shown as it is.
  std::optional<DiskReport> report = index_file_report(path);
  // Tried only when the path gave no name index report. An error here is dropped and the file
  // itself is viewed, without a report_error.
  if (!report && starts_as_sqlite(path))
    if (Result<DiskReport> store = store_file_report(path)) report = std::move(store).value();
  if (report) {
    Result<std::filesystem::path> text =
        disk_report_text(path, *report, [](const Message& m) { return render(m); }, ways);
    if (text) looked.viewed = std::move(text).value();
    else looked.report_error = std::move(text).error();
  }
  // Both branches open looked.viewed, so a written report is checked in place of the path.
  if (builtin) {
    Result<ViewerLook> look = look_at_file(looked.viewed);
    if (look) looked.look = std::move(look).value();
    else looked.error = std::move(look).error();
  } else if (auto file = open_regular(looked.viewed.string()); !file) {
    looked.error = is_not_regular_file(file.error()) ? Error::message("viewer.not_a_file") : std::move(file).error();
  }
  sender.send(std::move(looked));
}

}  // namespace quendral
