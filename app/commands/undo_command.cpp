#include "app/commands/undo_command.h"

#include <mutex>
#include <utility>

#include "app/jobs/undo_job.h"
#include "app/shell/app.h"
#include "core/base/channel.h"
#include "core/fs/undo_list.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The running job's text, and how to stop it when it can be stopped.
std::string busy_text(const JobSlot<FileOpEvent, FileJobInfo>& slot) {
  std::string text = slot.info.progress_text;
  if (slot.stop) {
    text += " · ";
    text += slot.stop->requested() ? tr("undo.stopping") : tr("attrs.stop_key", {{"key", "Esc"}});
  }
  return text;
}

// Drops the measured size of each path and of every folder above it, so
// that they are measured again once the undo is through.
void forget_sizes(App& app, const std::vector<fs::path>& paths) {
  auto forget = [&](const std::string& key) {
    for (Panel& panel : app.panels) panel.folder_sizes.erase(key);
    if (app.folder_sizes) {
      std::lock_guard<std::mutex> hold(app.folder_sizes->lock);
      app.folder_sizes->cache.erase(key);
    }
  };
  for (const fs::path& path : paths) {
    fs::path p = path;
    while (true) {
      forget(p.native());
      fs::path up = p.parent_path();
      if (up == p || up.empty()) break;
      p = up;
    }
  }
}

}  // namespace

void run_undo(App& app) {
  if (app.file_op_job.busy()) {
    app.status_line = busy_text(app.file_op_job);
    return;
  }
  if (app.undo_list.empty()) {
    app.status_line = tr("undo.nothing");
    return;
  }
  UndoEntry entry = std::move(app.undo_list.back());
  app.undo_list.pop_back();
  forget_sizes(app, undo_entry_paths(entry));
  std::string busy = tr("status.busy", {{"what", render(describe_undo_entry(entry))}});
  auto [sender, receiver] = make_channel<FileOpEvent>();
  start_undo_job(std::move(entry), std::move(sender));
  FileJobInfo info;
  info.progress_text = busy;
  info.undo = true;
  app.file_op_job.fill(std::move(receiver), std::nullopt, std::move(info));
  app.status_line = busy;
}

}  // namespace quendral
