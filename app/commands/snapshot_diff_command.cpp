/*
 * Compares a file in a ZFS snapshot with the file as it is now, off the caller's path, and shows
 * the result when the comparison returns. The command just starts the job; its worker sends a
 * single event, which is final, so on_final does all that the user sees of it.
 */
#include "app/commands/snapshot_diff_command.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/view_edit.h"
#include "core/base/utf8.h"
#include "core/history/zfs_snapshot_diff.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

struct SnapshotDiffDone {
  std::optional<Result<history::SnapshotDiff>> outcome;
};
inline bool is_final_event(const SnapshotDiffDone&) { return true; }

class SnapshotDiffJob final : public ChannelJob<SnapshotDiffDone> {
 public:
  explicit SnapshotDiffJob(std::string label) : ChannelJob(JobTraits{}, std::move(label)) {}

 protected:
  void on_final(App& app, SnapshotDiffDone done) override {
    // An event without an outcome leaves the status line and the viewer as they are.
    if (!done.outcome) return;
    if (!*done.outcome) {
      app.input().status_line = render(done.outcome->error());
      return;
    }
    // Of the result's alternatives, a SnapshotDiffer alone carries a saved difference to open.
    if (const auto* differ = std::get_if<history::SnapshotDiffer>(&done.outcome->value()))
      view_file_command(app, differ->saved);
    else
      app.input().status_line = tr("zfs.same");
  }
};

}  // namespace

void snapshot_diff_command(App& app, const fs::path& file) {
  app.jobs().start(std::make_unique<SnapshotDiffJob>("\"" + to_valid_utf8(file.filename().native()) + "\""),
                   [file, now = tr("zfs.now")](Sender<SnapshotDiffDone> sender) {
                     sender.send(SnapshotDiffDone{history::zfs_snapshot_diff(file, now)});
                   });
}

}  // namespace quendral
