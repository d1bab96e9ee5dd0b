#include "app/commands/undo_command.h"

#include <mutex>
#include <utility>

#include "app/commands/file_operation_start.h"
#include "app/commands/job_results.h"
#include "app/shell/jobs.h"
#include "app/shell/undo_job.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "app/shell/session.h"
#include "core/base/channel.h"
#include "core/fs/undo_list.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The running job's text, and how to stop it when it can be stopped.
std::string busy_text(const FileOperationJob& job) {
  std::string text = job.info.progress_text;
  if (job.stop()) {
    text += " · ";
    text += job.stop_requested() ? tr("undo.stopping") : tr("attrs.stop_key", {{"key", "Esc"}});
  }
  return text;
}

}  // namespace

void run_undo(App& app) {
  if (const FileOperationJob* running = app.jobs().find<FileOperationJob>()) {
    app.input().status_line = busy_text(*running);
    return;
  }
  if (app.session().undo_list.empty()) {
    app.input().status_line = tr("undo.nothing");
    return;
  }
  UndoEntry entry = std::move(app.session().undo_list.back());
  app.session().undo_list.pop_back();
  std::string what = render(describe_undo_entry(entry));
  std::string busy = tr("status.busy", {{"what", what}});
  FileJobInfo info;
  info.progress_text = busy;
  info.undo = true;
  info.undo_what = std::move(what);
  info.undo_items = entry.items.size();
  info.undo_stoppable = entry.kind == UndoKind::Trash;
  auto job = std::make_unique<FileOperationJob>(std::move(info));
  std::optional<StopFlag> stop = job->stop();
  // The sizes of the paths it touches, and of every folder above them, are
  // forgotten on the job's thread; they are measured again once the undo
  // is through.
  const FileOperationJob& started = app.jobs().start(
      std::move(job), [entry = std::move(entry), stop, sizes = app.panels().folder_sizes](
                          Sender<FileOpEvent> sender) mutable {
        announce_touched_paths(sender, sizes, undo_entry_paths(entry));
        undo_job(std::move(entry), std::move(sender), std::move(stop));
      });
  app.input().status_line = stop_hint_text(started);
}

}  // namespace quendral
