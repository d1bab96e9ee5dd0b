/*
 * Starts every checksum, split and join job through one common function, which lets a single job
 * of the kind run at a time. Each starter binds its inputs into a body and names two actions: the
 * one the job is shown as and the one whose key stops it. The common start then registers the job
 * and runs the body with the sending end and the stop flag.
 */
#include "app/commands/checksum_start.h"

#include <memory>
#include <utility>

#include "app/commands/checksum_job_results.h"
#include "app/shell/checksum_job.h"
#include "app/shell/jobs.h"
#include "app/shell/split_join_job.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace fs = std::filesystem;

bool start_checksum_job(App& app, Action action, Action stop_action, ChecksumJobBody body) {
  // The search goes by type, so a running split also blocks a check, a join or a new list.
  if (app.jobs().find<ChecksumJob>()) {
    app.input().status_line = tr("sums.busy_already");
    return false;
  }
  SumsJobInfo info;
  info.action = action;
  info.stop_action = stop_action;
  auto slot = std::make_unique<ChecksumJob>(std::move(info));
  // The flag is taken out before the slot is moved into the registry, as the pointer is empty
  // afterwards.
  StopFlag stop = *slot->stop();
  ChecksumJob& job = app.jobs().start(std::move(slot), [body = std::move(body), stop](Sender<ChecksumEvent> events) {
    body(std::move(events), stop);
  });
  job.show_progress(app);
  return true;
}

void start_make_checksums_job(App& app, ChecksumAlgo algo, std::vector<fs::path> items) {
  // The folder is fixed at the start, so changing the panel's folder later does not move the list.
  fs::path folder = app.panels().active_panel().path;
  start_checksum_job(app, Action::MakeChecksums, Action::MakeChecksums,
                     [folder = std::move(folder), items = std::move(items), algo](Sender<ChecksumEvent> events,
                                                                                  StopFlag stop) mutable {
                       make_checksums_job(std::move(events), std::move(folder), std::move(items), algo, stop);
                     });
}

void start_checksum_check(App& app, const fs::path& list) { start_checksum_check(app, list, verify_checksums_job); }

void start_checksum_check(App& app, const fs::path& list, ChecksumCheckJob job) {
  // The check stops on the key of make_checksums, as every job of its kind.
  start_checksum_job(app, Action::VerifyChecksums, Action::MakeChecksums,
                     [job, list](Sender<ChecksumEvent> events, StopFlag stop) { job(std::move(events), list, stop); });
}

void start_split_job(App& app, fs::path path, std::uint64_t part_size) {
  start_checksum_job(app, Action::SplitFile, Action::SplitFile,
                     [path = std::move(path), part_size](Sender<ChecksumEvent> events, StopFlag stop) mutable {
                       // Moving the path out needs the `mutable` lambda and leaves the capture
                       // empty, so a body like this can run only once.
                       split_file_job(std::move(events), std::move(path), part_size, stop);
                     });
}

void start_join_job(App& app, fs::path first_part, bool replace) {
  // The join names the key of make_checksums, whose command stops any running job of this kind
  // before it does anything else.
  start_checksum_job(app, Action::JoinParts, Action::MakeChecksums,
                     [first_part = std::move(first_part), replace](Sender<ChecksumEvent> events,
                                                                   StopFlag stop) mutable {
                       join_parts_job(std::move(events), std::move(first_part), replace, stop);
                     });
}

}  // namespace quendral
