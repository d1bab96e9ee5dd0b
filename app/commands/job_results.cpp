#include "app/commands/job_results.h"

#include <cstdlib>
#include <string_view>
#include <variant>

#include "app/commands/file_operation_start.h"
#include "app/commands/items_label.h"
#include "app/commands/job_end_report.h"
#include "app/commands/panel_moves.h"
#include "app/commands/progress_line.h"
#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/panel_listing.h"
#include "app/shell/worker_job.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/fs/file_op_kind.h"
#include "core/fs/operation_texts.h"
#include "core/fs/undo_list.h"
#include "core/i18n/grouped_count.h"
#include "core/i18n/plural.h"
#include "core/i18n/render.h"
#include "core/i18n/said_of_path.h"
#include "core/i18n/tr.h"
#include "core/text/control_pictures.h"
#include "core/places/password_needed.h"
#include "app/shell/action_label.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"

namespace quendral {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";

std::string success_key(FileJobKind kind) {
  switch (kind) {
    case FileJobKind::Pack: return "archive.packed";
    case FileJobKind::Copy: return "status.copied";
    case FileJobKind::Move: return "status.moved";
    case FileJobKind::Rename: return "status.renamed";
    case FileJobKind::Extract: return "app.extracted";
    case FileJobKind::Trash: return "status.trashed";
    case FileJobKind::Delete: return "status.deleted";
    case FileJobKind::Create: return "status.created";
  }
  return "status.copied";
}

// The key of `undo` to name in the hint: its first chord that is not Ctrl
// with one punctuation character, else its first, else none.
std::string undo_key(const App& app) { return display_key_of_action(app.looks().config.keys, Action::Undo).value_or(""); }

// The hint that the undo key takes the job back, led by the separator; none
// while the program quits, since the undo list ends with it.
std::string undo_hint(const App& app) {
  if (app.session().quit_requested) return {};
  return std::string(kSeparator) + tr("undo.hint", {{"key", undo_key(app)}});
}

bool inside_flatpak() {
  const char* id = std::getenv("FLATPAK_ID");
  return id && *id;
}

// The sizes a finished job made stale: the set its thread announced, else
// (a job started without it) one made of the paths it reports.
void forget_sizes_after(App& app, std::shared_ptr<const TouchedPaths> announced,
                        const std::vector<std::filesystem::path>& touched) {
  forget_folder_sizes(app, announced ? std::move(announced) : std::make_shared<const TouchedPaths>(touched));
}

// As many paths as the run loop frees without a pause a key would feel.
constexpr std::size_t kPathsFreedAside = 5000;

void undo_finished(App& app, UndoDone done, std::shared_ptr<const TouchedPaths> announced) {
  app.input().status_line.reset();
  forget_sizes_after(app, std::move(announced), done.touched);
  std::vector<std::string> left;
  // One line a problem: a name's control characters show as their pictures.
  for (const Message& problem : done.left) left.push_back(control_pictures(render(problem)));
  // What was undone names its files with their control characters as
  // pictures, so that a line feed in a name keeps the message whole.
  const std::string what = control_pictures(render(done.what));
  std::string message = tr("undo.done", {{"what", what}});
  std::string title = tr("undo.partly", {{"what", what}});
  if (done.rest) {
    // A stopped undo: what is still in the bin can be taken back later.
    push_undo_entry(app.session().undo_list, std::move(*done.rest));
    const std::string stopped = tr("undo.stopped", {{"what", what}}) + std::string(kSeparator) +
                                (done.stop_text ? render(*done.stop_text) : std::string());
    message = stopped + undo_hint(app);
    // Items it left as they were do not hide the stop.
    if (done.stop_text) title = stopped;
  }
  // The dialog leads with the first reason: its path is in the lines below.
  std::string lead = done.left.empty() ? std::string() : render(undo_problem_reason(done.left.front()));
  report_job_end(app, std::move(message), std::move(title), std::move(left),
                 std::move(lead), done.touched);
  for (Panel& panel : app.panels()) {
    for (const auto& path : done.restored) {
      // A path that does not begin with the panel's folder lies elsewhere:
      // told without taking its parent apart (an undo of tens of thousands
      // of items did that for each, for the panel that shows none of them).
      if (!std::string_view(path.native()).starts_with(panel.path.native())) continue;
      if (!path.has_filename()) continue;
      if (path.parent_path() != panel.path) continue;
      select_when_relisted(panel, to_valid_utf8(path.filename().native()));
      break;
    }
  }
  // The paths of a large undo are freed on a thread of their own: sixty
  // thousand of them held the run loop for some fifty milliseconds.
  if (done.restored.size() + done.touched.size() >= kPathsFreedAside)
    start_worker(app.jobs(), std::make_unique<WorkerJob>(std::string()),
                 [restored = std::move(done.restored), touched = std::move(done.touched)]() mutable {
                   restored.clear();
                   touched.clear();
                 });
}

namespace {

// Whether the words of `error` open with a name it was given: its first
// catalog text, through the errors it wraps, begins with a placeholder.
bool opens_with_a_name(const Error& error) {
  for (const Error* e = &error; e; e = e->cause()) {
    if (!e->detail().empty()) return false;
    if (!e->msg().key.empty()) return tr(e->msg().key).starts_with('{');
  }
  return false;
}

// A reason that is one sentence of ours giving no words of the system's,
// fixed, or whose own words hold ": ": it heads the dialog whole, since
// the short line would keep only what follows the last ": " ("… far more
// than it holds: it may be made to fill the disk …", "To look inside it,
// install 7-Zip: {command}").
bool heads_whole(const Error& error) {
  // Past the wrappers that say nothing of their own, as the text renders.
  const Error* e = &error;
  while (e->detail().empty() && e->msg().key.empty() && e->cause()) e = e->cause();
  if (!e->detail().empty() || e->cause() || e->msg().key.empty()) return false;
  const std::string words = tr(e->msg().key);
  if (words.find('{') == std::string::npos) return true;
  // With words filled in, only when its own words hold ": ".
  std::string own;
  int depth = 0;
  for (const char c : words) {
    if (c == '{') ++depth;
    if (depth == 0) own += c;
    if (c == '}' && depth > 0) --depth;
  }
  return own.find(": ") != std::string::npos;
}

}  // namespace

void operation_finished(App& app, const FileJobInfo& info, FileOpDone done,
                        std::shared_ptr<const TouchedPaths> announced) {
  app.input().status_line.reset();
  // What the operation touched: its items themselves when it has no target
  // (a delete, a move to the bin), read where they stand rather than
  // copied.
  const std::vector<std::filesystem::path>& sources = info.sources;
  std::vector<std::filesystem::path> touched_apart;
  const bool items_alone = info.destination.empty() && info.kind != FileJobKind::Copy &&
                           info.kind != FileJobKind::Extract && info.kind != FileJobKind::Pack;
  if (!items_alone) touched_apart = touched_paths_of_operation(info.kind, sources, info.destination);
  const std::vector<std::filesystem::path>& touched = items_alone ? sources : touched_apart;
  forget_sizes_after(app, std::move(announced), touched);

  std::string label = items_label(info.sources);
  std::string key = undo_key(app);
  std::string hint;
  if (info.kind == FileJobKind::Trash && inside_flatpak()) {
    hint = std::string(kSeparator) + tr("undo.no_restore_hint", {{"key", key}});
  } else if (!done.entry.items.empty() || !done.entry.extra_folders.empty()) {
    push_undo_entry(app.session().undo_list, std::move(done.entry));
    hint = undo_hint(app);
  }

  std::vector<std::string> lines;
  std::vector<std::string> errors;
  for (const auto& f : done.failures) errors.push_back(render(f.error));
  for (std::size_t i = 0; i < done.failures.size(); ++i) {
    // The error often begins with the path already: say it once. One line
    // a failure: a name's control characters show as their pictures, as the
    // prompts show them.
    lines.push_back(control_pictures(said_of_path(to_valid_utf8(done.failures[i].path.native()), errors[i])));
  }
  std::optional<std::string> message;
  if (done.stop_text) message = render(*done.stop_text);

  std::string status, title;
  // A stop leaves the copy it cut short under its name, and the part of an
  // item a move to another disk took so far at the target: the user hears it.
  const std::string cut_short_note =
      message && done.cut_short
          ? "; " + tr(info.kind == FileJobKind::Move ? "stop.part_moved" : "stop.part_stays",
                      {{"what", items_label({*done.cut_short})}})
          : std::string();
  auto failed_title = [&] {
    const std::uint64_t all = info.sources.size();
    if (!done.stopped_done || all < 2)
      return render(file_operation_error_message(core_kind(info.kind), label, all, done.failures.size()));
    // Stopped as well: the item it was at and those after it were neither
    // done nor failed, and the stop heads the count.
    return tr("stop.stopped") + ": " +
           render(file_operation_error_message(core_kind(info.kind), label, all, done.failures.size(),
                                               done.stopped_done)) +
           cut_short_note;
  };
  if (info.kind == FileJobKind::Pack) {
    // The items go into one archive, which is written whole or not at all:
    // a failure packed none of them.
    title = render(file_operation_error_message(core_kind(info.kind), label, 1, 1));
    status = message ? *message : tr("archive.packed", {{"what", label}});
  } else {
    bool all_locked = !message && !done.failures.empty();
    for (const auto& f : done.failures)
      if (!needs_password(f.error)) all_locked = false;
    if (all_locked) {
      std::vector<std::filesystem::path> locked;
      for (const auto& f : done.failures) locked.push_back(f.path);
      app.input().prompt_warning.reset();
      open_job_dialog(app.screens().modal, app.screens().pending,
                      unlock_prompt(tr(info.password ? "archive.locked_again" : "archive.locked_label"),
                                    OperationPasswordAnswer{std::move(locked), info.destination, info.kind}));
      return;
    }
    if (info.kind == FileJobKind::Create) {
      std::string first_path = info.sources.empty() ? "" : to_valid_utf8(info.sources.front().native());
      std::string first_name = info.sources.empty() ? "" : display_file_name(info.sources.front());
      status = message ? *message : tr("status.created", {{"what", first_path}});
      title = tr("error.create", {{"what", first_name}});
    } else {
      status = message ? *message : tr(success_key(info.kind), {{"what", label}});
      // What an extraction or a copy through an archive left out is said
      // with its result.
      if (done.left_out.outside > 0)
        status += "; " + tr_plural("archive.left_out_outside", done.left_out.outside);
      if (done.left_out.special > 0)
        status += "; " + tr_plural("archive.left_out_special", done.left_out.special);
      if (done.left_out.not_packed > 0)
        status += "; " + tr_plural("archive.left_out_not_packed", done.left_out.not_packed);
      if (done.left_out.same_name > 0)
        status += "; " + tr_plural("archive.left_out_same_name", done.left_out.same_name);
      status += cut_short_note;
      title = info.kind == FileJobKind::Rename ? tr("error.rename", {{"what", label}}) : failed_title();
    }
  }
  // A reason whose words open with a name ("{member} exists in {archive}")
  // heads the dialog whole, the name's case kept: its own words may hold
  // ": " ("… is already there: nothing was moved"), where a cut would leave
  // the head without its subject.
  const bool led_by_name = !done.failures.empty() && opens_with_a_name(done.failures.front().error);
  const bool led_whole = led_by_name || (!done.failures.empty() && heads_whole(done.failures.front().error));
  std::string lead = led_whole ? control_pictures(errors.front()) : std::string();
  report_job_end(app, status + hint, std::move(title), std::move(lines), std::move(lead), touched,
                 led_by_name ? DetailsWords::ours_led_by_name : DetailsWords::ours);
  // The cursor goes to what the operation made. One that failed or was
  // stopped made nothing there (the name may be another item's, which it
  // left alone): the cursor stays on the item it was to act on, so that the
  // next key acts on that item.
  const bool made = done.failures.empty() && !done.stop_text;
  if (info.select_name && made) select_when_relisted(app.panels()[info.start_panel], *info.select_name);
}

}  // namespace

FileOpKind core_kind(FileJobKind kind) {
  switch (kind) {
    case FileJobKind::Pack: return FileOpKind::Pack;
    case FileJobKind::Copy: return FileOpKind::Copy;
    case FileJobKind::Move:
    case FileJobKind::Rename: return FileOpKind::Move;
    case FileJobKind::Extract: return FileOpKind::Extract;
    case FileJobKind::Trash: return FileOpKind::Trash;
    case FileJobKind::Delete: return FileOpKind::Delete;
    case FileJobKind::Create: return FileOpKind::Create;
  }
  return FileOpKind::Copy;
}

FileOperationJob::FileOperationJob(FileJobInfo what)
    : ChannelJob(JobTraits{.writes_files = true, .stoppable = !what.undo || what.undo_stoppable, .drains = true},
                 what.progress_text),
      info(std::move(what)) {}

void OperationPasswordAnswer::operator()(App& app, const std::string& password) const {
  if (password.empty()) return;
  start_file_operation(app, kind, items, target, password, std::nullopt);
}

std::string stop_hint_text(const FileOperationJob& job) {
  const std::string& progress = job.info.progress_text;
  if (!job.stop()) return progress;
  if (job.stop_requested()) return progress + std::string(kSeparator) + tr("searchable.stopping");
  return progress + std::string(kSeparator) + tr("searchable.stop_key", {{"key", "Esc"}});
}

void FileOperationJob::on_event(App& app, FileOpEvent event) {
  if (auto* touched = std::get_if<FileOpTouched>(&event)) {
    touched_ = std::move(touched->paths);
    if (touched_) forget_sizes_in_panels(app, *touched_);
    return;
  }
  const auto* started = std::get_if<FileOpProgress>(&event);
  if (!started) return;
  const auto& sources = info.sources;
  std::string what;
  std::uint64_t all = 0;
  if (info.undo) {
    what = info.undo_what;
    all = info.undo_items;
  } else if (started->position < sources.size()) {
    what = items_label({sources[started->position]});
    all = sources.size();
  }
  if (started->position >= all || (all < 2 && started->files_done == 0)) return;
  std::string old_hint = stop_hint_text(*this);
  const std::string n = std::to_string(started->position + 1);
  if (started->files_done == 0) {
    info.progress_text = tr("status.busy_of", {{"what", what}, {"n", n}, {"all", std::to_string(all)}});
  } else {
    // A folder's copy: how many of its files are copied so far.
    const std::string files = tr_plural("status.files_copied", started->files_done,
                                        {{"count", localize_digits(grouped_count(started->files_done))}});
    info.progress_text = all < 2 ? tr("status.busy_files", {{"what", what}, {"files", files}})
                                 : tr("status.busy_of_files",
                                      {{"what", what}, {"n", n}, {"all", std::to_string(all)}, {"files", files}});
  }
  set_label(info.progress_text);
  std::optional<std::string>& status = app.input().status_line;
  if (!status || status->empty() || *status == old_hint) status = stop_hint_text(*this);
}

bool FileOperationJob::on_pass(App& app) {
  return put_back_progress_line(app, [this] { return stop_hint_text(*this); });
}

void FileOperationJob::on_final(App& app, FileOpEvent event) {
  if (auto* undo = std::get_if<UndoDone>(&event)) {
    undo_finished(app, std::move(*undo), std::move(touched_));
  } else if (auto* done = std::get_if<FileOpDone>(&event)) {
    operation_finished(app, info, std::move(*done), std::move(touched_));
  }
}

void FileOperationJob::lost(App& app) {
  std::string label = info.sources.empty() ? info.progress_text : items_label(info.sources);
  app.input().status_line.reset();
  report_job_end(app, "", tr("error.job_stopped", {{"what", label}}), {tr("error.job_stopped_detail")});
}

}  // namespace quendral
