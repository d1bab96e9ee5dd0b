#include "app/commands/job_results.h"

#include <cstdlib>
#include <variant>

#include "app/commands/delete_start.h"
#include "app/commands/items_label.h"
#include "app/commands/job_end_report.h"
#include "app/commands/panel_moves.h"
#include "app/commands/text_prompt.h"
#include "app/shell/app.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/fs/file_op_kind.h"
#include "core/fs/operation_texts.h"
#include "core/fs/undo_list.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "app/ui/action_label.h"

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
std::string undo_key(const App& app) { return display_key_of_action(app.config.keys, Action::Undo).value_or(""); }

bool inside_flatpak() {
  const char* id = std::getenv("FLATPAK_ID");
  return id && *id;
}

void stopped_before_done(App& app) {
  const FileJobInfo& info = app.file_op_job.info;
  std::string label = info.sources.empty() ? info.progress_text : items_label(info.sources);
  app.file_op_job.clear();
  app.status_line.reset();
  report_job_end(app, "", tr("error.job_stopped", {{"what", label}}), {tr("error.job_stopped_detail")});
}

void undo_finished(App& app, UndoDone done) {
  app.file_op_job.clear();
  app.status_line.reset();
  forget_folder_sizes(app, done.touched);
  report_job_end(app, tr("undo.done", {{"what", done.what}}), tr("undo.partly", {{"what", done.what}}),
                 std::move(done.left));
  for (Panel& panel : app.panels) {
    for (const auto& path : done.restored) {
      if (!path.has_filename()) continue;
      if (path.parent_path() != panel.path) continue;
      select_by_name(panel, to_valid_utf8(path.filename().native()));
      break;
    }
  }
}

void operation_finished(App& app, FileOpDone done) {
  FileJobInfo info = app.file_op_job.info;
  app.file_op_job.clear();
  app.status_line.reset();
  forget_folder_sizes(app, touched_paths_of_operation(info.kind, info.sources, info.destination));

  std::string label = items_label(info.sources);
  std::string key = undo_key(app);
  std::string hint;
  if (info.kind == FileJobKind::Trash && inside_flatpak()) {
    hint = std::string(kSeparator) + tr("undo.no_restore_hint", {{"key", key}});
  } else if (!done.entry.items.empty() || !done.entry.extra_folders.empty()) {
    push_undo_entry(app.undo_list, std::move(done.entry));
    hint = std::string(kSeparator) + tr("undo.hint", {{"key", key}});
  }

  std::vector<std::string> lines;
  std::vector<std::string> errors;
  for (const auto& f : done.failures) errors.push_back(render(f.error));
  for (std::size_t i = 0; i < done.failures.size(); ++i)
    lines.push_back(to_valid_utf8(done.failures[i].path.native()) + ": " + errors[i]);
  std::optional<std::string> message;
  if (done.stop_text) message = render(*done.stop_text);

  std::string status, title;
  auto failed_title = [&] {
    return render(file_operation_error_message(core_kind(info.kind), label, info.sources.size(), done.failures.size()));
  };
  if (info.kind == FileJobKind::Pack) {
    title = failed_title();
    status = message ? *message : tr("archive.packed", {{"what", label}});
  } else {
    bool all_locked = !message && !done.failures.empty();
    for (const auto& e : errors)
      if (e.find("locked: a password is needed") == std::string::npos) all_locked = false;
    if (all_locked) {
      std::vector<std::filesystem::path> locked;
      for (const auto& f : done.failures) locked.push_back(f.path);
      open_modal_prompt(app, tr("archive.locked_title"),
                        tr(info.password ? "archive.locked_again" : "archive.locked_label"), "",
                        modal::purpose::OperationPassword{std::move(locked), info.destination,
                                                          static_cast<std::uint8_t>(info.kind)});
      return;
    }
    if (info.kind == FileJobKind::Create) {
      std::string first_path = info.sources.empty() ? "" : to_valid_utf8(info.sources.front().native());
      std::string first_name = info.sources.empty() ? "" : display_file_name(info.sources.front());
      status = message ? *message : tr("status.created", {{"what", first_path}});
      title = tr("error.create", {{"what", first_name}});
    } else {
      status = message ? *message : tr(success_key(info.kind), {{"what", label}});
      title = info.kind == FileJobKind::Rename ? tr("error.rename", {{"what", label}}) : failed_title();
    }
  }
  report_job_end(app, status + hint, std::move(title), std::move(lines));
  if (info.select_name) select_by_name(app.panels[info.start_panel], *info.select_name);
}

// Frees one slot whose job thread ended without saying so.
template <class Event, class Info>
bool release_if_closed(App& app, JobSlot<Event, Info>& slot, Action what) {
  if (!slot.busy()) return false;
  // Closed means no event waits either: the slot's own pump has had them all.
  if (!slot.orphaned()) return false;
  slot.clear();
  app.status_line = tr("error.job_stopped", {{"what", action_label(what)}});
  return true;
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

std::string stop_hint_text(const JobSlot<FileOpEvent, FileJobInfo>& slot) {
  if (!slot.stop) return slot.info.progress_text;
  if (slot.stop->requested()) return slot.info.progress_text + std::string(kSeparator) + tr("searchable.stopping");
  return slot.info.progress_text + std::string(kSeparator) + tr("searchable.stop_key", {{"key", "Esc"}});
}

std::string action_menu_label(const App& app, Action action) {
  if (action == Action::Undo && !app.undo_list.empty()) {
    std::string what = render(describe_undo_entry(app.undo_list.back()));
    if (!what.empty()) return tr("undo.menu", {{"what", what}});
  }
  return action_label(action);
}

void job_results(App& app) {
  auto& slot = app.file_op_job;
  if (!slot.busy()) return;
  std::optional<FileOpDone> op_done;
  std::optional<UndoDone> undo_done;
  bool closed = false;
  for (;;) {
    FileOpEvent e{};
    RecvStatus s = slot.receiver->try_recv(e);
    if (s == RecvStatus::Empty) break;
    if (s == RecvStatus::Closed) {
      closed = true;
      break;
    }
    if (auto* started = std::get_if<FileOpProgress>(&e)) {
      const auto& sources = slot.info.sources;
      if (sources.size() < 2 || started->position >= sources.size()) continue;
      std::string old_hint = stop_hint_text(slot);
      slot.info.progress_text = tr("status.busy_of", {{"what", items_label({sources[started->position]})},
                                                      {"n", std::to_string(started->position + 1)},
                                                      {"all", std::to_string(sources.size())}});
      if (!app.status_line || app.status_line->empty() || *app.status_line == old_hint)
        app.status_line = stop_hint_text(slot);
    } else if (auto* op = std::get_if<FileOpDone>(&e)) {
      op_done = std::move(*op);
    } else if (auto* undo = std::get_if<UndoDone>(&e)) {
      undo_done = std::move(*undo);
    }
  }
  if (closed && !op_done && !undo_done) {
    stopped_before_done(app);
    return;
  }
  if (undo_done) {
    undo_finished(app, std::move(*undo_done));
    return;
  }
  if (!app.status_line) app.status_line = stop_hint_text(slot);
  if (op_done) operation_finished(app, std::move(*op_done));
}

bool release_closed_job_slots(App& app) {
  bool released = false;
  released |= release_if_closed(app, app.searchable_job, Action::SearchablePdf);
  released |= release_if_closed(app, app.searchable_plan, Action::SearchablePdf);
  released |= release_if_closed(app, app.media_job, Action::ConvertMedia);
  released |= release_if_closed(app, app.media_plan, Action::ConvertMedia);
  released |= release_if_closed(app, app.ebook_job, Action::ConvertEbook);
  released |= release_if_closed(app, app.ebook_plan, Action::ConvertEbook);
  released |= release_if_closed(app, app.checksum_job, app.checksum_job.info.action.value_or(Action::MakeChecksums));
  released |= release_if_closed(app, app.transcription_plan, Action::Transcribe);
  released |= release_if_closed(app, app.export_job,
                    app.export_job.info.export_kind == 0 ? Action::AdocPdf : Action::DrawioExport);
  released |= release_if_closed(app, app.export_plan, Action::DrawioExport);
  released |= release_if_closed(app, app.virus_scan_job, Action::ScanViruses);
  released |= release_if_closed(app, app.virus_scan_plan, Action::ScanViruses);
  released |= release_if_closed(app, app.properties_job, Action::Properties);
  released |= release_if_closed(app, app.ask_answer_job, Action::Ask);
  released |= release_if_closed(app, app.ask_check_job, Action::Ask);
  return released;
}

}  // namespace quendral
