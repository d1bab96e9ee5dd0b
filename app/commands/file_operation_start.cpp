#include "app/commands/file_operation_start.h"

#include <mutex>
#include <thread>

#include "app/commands/items_label.h"
#include "app/commands/job_results.h"
#include "app/jobs/file_operation_job.h"
#include "app/commands/panel_moves.h"
#include "app/dialogs/confirmation.h"
#include "app/jobs/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/archive/room_check.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"
#include "core/places/archive_place.h"
#include "core/places/place_refusals.h"

namespace quendral {

namespace {

FileOpKind job_kind(const FileOpRequest& r) {
  return r.kind == FileJobKind::Pack && r.password ? FileOpKind::PackEncrypted : core_kind(r.kind);
}

FileOpRunner& runner_slot() {
  static FileOpRunner runner = run_file_operation_job;
  return runner;
}

// Whether `folder` is `path` or lies above it, component by component.
bool is_at_or_above(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto f = folder.begin(), p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

}  // namespace

void run_file_operation_job(Sender<FileOpEvent> sender, FileOpRequest request) {
  FileOpKind kind = job_kind(request);
  file_operation_job(FileOpJob{std::move(sender), std::move(request.items), std::move(request.target),
                               std::move(request.password), std::move(request.stop), kind});
}

void set_file_op_runner(FileOpRunner runner) { runner_slot() = std::move(runner); }
const FileOpRunner& file_op_runner() { return runner_slot(); }

void delete_command(App& app, bool forever) {
  if (auto key = place_refusal_key(app.panels().active_panel().path)) {
    app.input().status_line = tr(*key);
    return;
  }
  confirm_delete_dialog(app, selected_paths(app.panels().active_panel()), forever);
}

void confirm_delete_dialog(App& app, std::vector<std::filesystem::path> paths, bool forever) {
  if (paths.empty()) return;
  auto archive = archive_place_of(app.panels().active_panel().path);
  bool for_good = forever || archive.has_value();
  if (!app.looks().config.confirm_delete) {
    start_file_operation(app, for_good ? FileJobKind::Delete : FileJobKind::Trash, std::move(paths), {},
                         std::nullopt, std::nullopt);
    return;
  }
  std::vector<MessageArg> args{{"what", items_label(paths)},
                               {"archive", archive ? display_file_name(archive->archive) : std::string()}};
  std::string key = archive ? "confirm.archive_remove" : forever ? "confirm.delete_forever" : "confirm.trash";
  app.screens().modal.emplace(
      modal::Confirmation{tr("dialog.delete"), tr(key, args), modal::confirm::Delete{std::move(paths), for_good}});
}

void start_confirmed_delete(App& app, std::vector<std::filesystem::path> paths, bool for_good) {
  start_file_operation(app, for_good ? FileJobKind::Delete : FileJobKind::Trash, std::move(paths), {}, std::nullopt,
                       std::nullopt);
}

std::vector<std::filesystem::path> touched_paths_of_operation(FileJobKind kind,
                                                              const std::vector<std::filesystem::path>& items,
                                                              const std::filesystem::path& target) {
  std::vector<std::filesystem::path> out;
  if (kind != FileJobKind::Copy && kind != FileJobKind::Extract && kind != FileJobKind::Pack)
    out.insert(out.end(), items.begin(), items.end());
  if (!target.empty()) out.push_back(kind == FileJobKind::Pack ? target : target / "*");
  return out;
}

std::pair<bool, bool> forget_folder_sizes(App& app, const std::vector<std::filesystem::path>& paths) {
  std::pair<bool, bool> lost{false, false};
  for (const auto& path : paths) {
    if (app.panels().folder_sizes) helper::note_folder_changed(*app.panels().folder_sizes, path);
    for (unsigned side = 0; side < 2; ++side) {
      auto& sizes = app.panels()[side].folder_sizes;
      for (auto it = sizes.begin(); it != sizes.end();) {
        if (is_at_or_above(it->first, path)) {
          it = sizes.erase(it);
          (side == 0 ? lost.first : lost.second) = true;
        } else {
          ++it;
        }
      }
    }
  }
  return lost;
}

void start_file_operation(App& app, FileJobKind kind, std::vector<std::filesystem::path> items,
                          std::filesystem::path target, std::optional<std::string> password,
                          std::optional<std::string> select_name) {
  if (const FileOperationJob* running = app.jobs().find<FileOperationJob>()) {
    app.input().status_line = stop_hint_text(*running);
    return;
  }
  forget_folder_sizes(app, touched_paths_of_operation(kind, items, target));
  FileJobInfo info;
  info.sources = items;
  info.destination = target;
  info.progress_text = tr("status.busy", {{"what", items_label(items)}});
  info.password = password;
  info.start_panel = app.panels().active;
  info.select_name = std::move(select_name);
  info.kind = kind;
  auto job = std::make_unique<FileOperationJob>(std::move(info));
  FileOpRequest request{kind, std::move(items), std::move(target), std::move(password), *job->stop()};
  FileOperationJob& started =
      app.jobs().start(std::move(job), [runner = file_op_runner(), request = std::move(request)](
                                           Sender<FileOpEvent> sender) mutable { runner(std::move(sender), std::move(request)); });
  app.input().status_line = stop_hint_text(started);
}

void start_file_operation_with_room_check(App& app, FileJobKind kind, std::vector<std::filesystem::path> items,
                                          std::filesystem::path target, std::optional<std::string> password,
                                          std::optional<std::string> select_name) {
  std::optional<std::filesystem::path> archive;
  if (kind == FileJobKind::Pack) {
    archive = target;
  } else if (kind == FileJobKind::Copy || kind == FileJobKind::Move) {
    if (auto split = split_at_archive(target)) archive = split->path.archive;
  }
  std::optional<Message> warning;
  if (archive && !app.jobs().find<FileOperationJob>()) warning = check_room_for_rewrite(*archive, items);
  if (!warning) {
    start_file_operation(app, kind, std::move(items), std::move(target), std::move(password), std::move(select_name));
    return;
  }
  std::string title = tr("archive.room_title");
  app.screens().modal.emplace(modal::Confirmation{
      std::move(title), render(*warning),
      modal::confirm::ArchiveRoom{static_cast<std::uint8_t>(kind), std::move(items), std::move(target),
                                  std::move(password), std::move(select_name)}});
}

}  // namespace quendral
