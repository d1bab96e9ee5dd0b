/*
 * Takes file operations from a request to one background job, and deletions from their guard and
 * question to the same place. Everything ends in start_file_operation, which turns a request away
 * while another operation runs; work that writes into an archive may pass the room check first.
 * The job's record stays with the App, while a separate request goes to the job's thread. There
 * the stale folder sizes are announced before the runner changes anything.
 */
#include "app/commands/file_operation_start.h"

#include <mutex>
#include <thread>

#include "app/commands/items_label.h"
#include "app/commands/job_results.h"
#include "app/shell/file_operation_job.h"
#include "app/commands/panel_moves.h"
#include "app/commands/room_check.h"
#include "app/dialogs/confirmation.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/fs/temp_registry.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/pack_formats.h"
#include "core/places/place_registry.h"
#include "core/places/archive_place.h"
#include "core/places/place_refusals.h"

namespace quendral {

namespace {

// Only a pack changes kind with a password, and the test is whether one was given, not what it
// holds: an empty string still makes PackEncrypted.
FileOpKind job_kind(const FileOpRequest& r) {
  return r.kind == FileJobKind::Pack && r.password ? FileOpKind::PackEncrypted : core_kind(r.kind);
}

// The runner the App was built with, else the job's own body.
FileOpRunner file_op_runner_of(const App& app) {
  // An empty runner counts as none given. The result is returned by value, so the job's thread
  // holds its own runner and need not reach back into the App.
  const FileOpRunner& given = app.services().file_op_runner;
  return given ? given : FileOpRunner(run_file_operation_job);
}

}  // namespace

void run_file_operation_job(Sender<FileOpEvent> sender, FileOpRequest request) {
  // Worked out while the request is still whole, because it depends on the password that the next
  // statement moves away.
  FileOpKind kind = job_kind(request);
  file_operation_job(FileOpJob{std::move(sender), std::move(request.items), std::move(request.target),
                               std::move(request.password), std::move(request.stop), kind, register_temp_folder});
}


void delete_command(App& app, bool forever) {
  // A key here means the place refuses the change, so the reason goes to the status line and no
  // question opens.
  if (auto key = place_refusal_key(app.panels().active_panel().path)) {
    app.input().status_line = tr(*key);
    return;
  }
  confirm_delete_dialog(app, selected_paths(app.panels().active_panel()), forever);
}

// Items in an archive are removed for good even when `forever` is false. In that case for_good is
// true, the kind is Delete, the text is confirm.archive_remove and the yes verb is common.delete;
// outside an archive the same call asks about the bin.
void confirm_delete_dialog(App& app, std::vector<std::filesystem::path> paths, bool forever) {
  if (paths.empty()) return;
  auto archive = archive_place_of(app.panels().active_panel().path);
  bool for_good = forever || archive.has_value();
  if (!app.looks().config.confirm_delete) {
    start_file_operation(app, for_good ? FileJobKind::Delete : FileJobKind::Trash, std::move(paths), {},
                         std::nullopt, std::nullopt);
    return;
  }
  // The label has to be made before the question's callback takes `paths` over, since the list is
  // empty afterwards.
  std::vector<MessageArg> args{{"what", items_label(paths)},
                               {"archive", archive ? display_file_name(archive->archive) : std::string()}};
  std::string key = archive ? "confirm.archive_remove" : forever ? "confirm.delete_forever" : "confirm.trash";
  // The question has left its slot when it is answered: its paths go on
  // to the job, not copied (tens of thousands of them took a while).
  modal::Confirmation question{tr("dialog.delete"), tr(key, args),
                               [paths = std::move(paths), for_good](App& app) mutable {
                                 // for_good was settled when the question was worded, so the
                                 // answer does what the text said even if the active panel has
                                 // moved since.
                                 start_confirmed_delete(app, std::move(paths), for_good);
                               }};
  question.yes_verb = for_good ? tr("common.delete") : tr("app.move_to_trash");
  question.feature = "delete";
  app.screens().modal.emplace(std::move(question));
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
  // An archive unpacks straight into its new folder, where a walk may have
  // measured it half-filled: that folder's own size goes stale too.
  if (kind == FileJobKind::Extract && !target.empty())
    for (const std::filesystem::path& item : items) out.push_back(extract_folder_for(item, target));
  return out;
}

std::pair<bool, bool> forget_folder_sizes(App& app, const std::vector<std::filesystem::path>& paths) {
  return forget_folder_sizes(app, std::make_shared<const TouchedPaths>(paths));
}

std::pair<bool, bool> forget_folder_sizes(App& app, std::shared_ptr<const TouchedPaths> paths) {
  // The panels read the set first, because the next line gives the pointer away.
  const std::pair<bool, bool> lost = forget_sizes_in_panels(app, *paths);
  if (app.panels().folder_sizes) helper::note_folders_changed(*app.panels().folder_sizes, std::move(paths));
  return lost;
}

std::pair<bool, bool> forget_sizes_in_panels(App& app, const TouchedPaths& paths) {
  // A look-up for each size a panel shows, whatever the number of paths.
  auto forget = [&](FolderSizes& sizes) {
    // A size goes when its folder is a touched path or lies above one: touching /a/b drops /a/b
    // and /a but keeps /a/c. The count of erased entries becomes the yes or no for that panel.
    return std::erase_if(sizes, [&](const auto& size) { return paths.at_or_above(size.first); }) > 0;
  };
  return {forget(app.panels()[0].folder_sizes), forget(app.panels()[1].folder_sizes)};
}

// Runs on the job's thread, so it leaves the panels alone and sends them the set as an event. The
// cache and the event share one unchanging set, and the cache forgets first, before the panels
// hear of the change.
void announce_touched_paths(Sender<FileOpEvent>& sender, const std::shared_ptr<helper::FolderSizes>& sizes,
                            const std::vector<std::filesystem::path>& paths) {
  auto touched = std::make_shared<const TouchedPaths>(paths);
  if (sizes) helper::note_folders_changed(*sizes, touched);
  sender.send(FileOpTouched{std::move(touched)});
}

void start_file_operation(App& app, FileJobKind kind, std::vector<std::filesystem::path> items,
                          std::filesystem::path target, std::optional<std::string> password,
                          std::optional<std::string> select_name) {
  if (const FileOperationJob* running = app.jobs().find<FileOperationJob>()) {
    app.input().status_line = stop_hint_text(*running);
    return;
  }
  FileJobInfo info;
  // The items now live in info.sources, so the label below is read from there. Target and password
  // are copied instead, because the request needs them too.
  info.sources = std::move(items);
  info.destination = target;
  info.progress_text = tr("status.busy", {{"what", items_label(info.sources)}});
  info.password = password;
  info.start_panel = app.panels().active;
  info.select_name = std::move(select_name);
  info.kind = kind;
  // Taken before `info` moves into the job. Sharing the list keeps it alive for the thread without
  // copying it here.
  std::shared_ptr<const JobSources::Paths> sources = info.sources.shared();
  auto job = std::make_unique<FileOperationJob>(std::move(info));
  // The item list starts empty and is filled on the thread. The stop comes from the job itself,
  // which ties the request to the job the user can stop.
  FileOpRequest request{kind, {}, std::move(target), std::move(password), *job->stop()};
  // The job's own copy of its items is made on its thread, and the sizes
  // the operation makes stale are forgotten there, however many items it has.
  FileOperationJob& started = app.jobs().start(
      std::move(job), [runner = file_op_runner_of(app), request = std::move(request), sources = std::move(sources),
                       sizes = app.panels().folder_sizes](Sender<FileOpEvent> sender) mutable {
        if (sources) request.items = *sources;
        // Needs the items filled in by the line above, and must come before the request is moved
        // into the runner.
        announce_touched_paths(sender, sizes, touched_paths_of_operation(request.kind, request.items, request.target));
        runner(std::move(sender), std::move(request));
      });
  app.input().status_line = stop_hint_text(started);
}

void start_file_operation_with_room_check(App& app, FileJobKind kind, std::vector<std::filesystem::path> items,
                                          std::filesystem::path target, std::optional<std::string> password,
                                          std::optional<std::string> select_name) {
  // Stays empty when no archive is written to, and the operation then starts without a check. A
  // pack's target is the archive; a copy or move has one only if its target path splits at an
  // archive.
  std::optional<std::filesystem::path> archive;
  if (kind == FileJobKind::Pack) {
    archive = target;
  } else if (kind == FileJobKind::Copy || kind == FileJobKind::Move) {
    if (auto split = split_at_archive(target)) archive = split->path.archive;
  }
  // While an operation runs no check begins: start_file_operation is called just to show the
  // running job's status, and the request ends there.
  if (!archive || app.jobs().find<FileOperationJob>()) {
    start_file_operation(app, kind, std::move(items), std::move(target), std::move(password), std::move(select_name));
    return;
  }
  // The walk through the items' folders may take seconds: it runs as a job,
  // and the operation or the question follows it.
  start_room_check(app, std::move(*archive),
                   WaitingFileOperation{kind, std::move(items), std::move(target), std::move(password),
                                        std::move(select_name)});
}

void ask_about_room(App& app, Message warning, WaitingFileOperation operation) {
  std::string title = tr("archive.room_title");
  // The yes goes straight to start_file_operation; going through the room check again could bring
  // back the same question.
  modal::Confirmation question{std::move(title), render(warning), [operation = std::move(operation)](App& app) {
                                 start_file_operation(app, operation.kind, operation.items, operation.target,
                                                      operation.password, operation.select_name);
                               }};
  question.yes_verb = tr("archive.room_go");
  question.shows_plan = true;
  question.feature = "pack_and_extract";
  // This question follows a background job rather than a command, so it is handed over with both
  // the modal and the pending slot, where the delete question fills the modal slot directly.
  open_job_dialog(app.screens().modal, app.screens().pending, std::move(question));
}

}  // namespace quendral
