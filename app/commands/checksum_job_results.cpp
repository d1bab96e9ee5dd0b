/*
 * Turns the events of a checksum, split or join job into status lines, dialogs and panel marks.
 * While the job runs, each progress event replaces the stored one, and each pass over the job
 * writes the stored state to the status line. The last event goes to one handler chosen by its
 * type, which deals with errors first and then shows the result. The text written last is kept in
 * the job, so that it can tell its own progress line from another command's message.
 */
#include "app/commands/checksum_job_results.h"

#include <limits>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "app/commands/details_dialog.h"
#include "app/commands/job_end_report.h"
#include "app/commands/job_results.h"
#include "app/commands/panel_moves.h"
#include "app/commands/items_label.h"
#include "app/dialogs/message.h"
#include "app/shell/action_menu.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/key_display.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/text/control_pictures.h"
#include "app/shell/action_label.h"

namespace quendral {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSumsPartSeparator = " \u00B7 ";
constexpr std::size_t kMostReportLines = 30;

// Whole per cent, rounded down; worked out in 128 bits, so that a total
// beyond 184 PB still shows its true share.
std::uint64_t percent(std::uint64_t done, std::uint64_t all) {
  // A job of empty files, or one whose total is not known yet, shows 0 instead of dividing by
  // zero.
  if (all == 0) return 0;
  // The multiplication comes first, since done / all would be 0 until the end: 2 of 3 bytes give
  // 200 / 3 = 66.
  const unsigned __int128 share = static_cast<unsigned __int128>(done) * 100 / all;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // The quotient can exceed 64 bits only when `done` is far larger than `all`; the cast alone
  // would then wrap to a small number.
  return share > most ? most : static_cast<std::uint64_t>(share);
}

// A name as the reports show it: its control characters as pictures, so
// that a line feed in it keeps a status line whole.
std::string name_of(const fs::path& path) { return control_pictures(file_name_text(path.native())); }

void show_error(App& app, std::string title, const Error& error) {
  // The status line may still hold the job's progress text, which must not stay there once the job
  // has ended.
  app.input().status_line.reset();
  open_job_dialog(app.screens().modal, app.screens().pending, show_details_dialog(std::move(title), render(error), DetailsWords::whole));
}

// A job that ended without its result: a stop says on the status line what
// it left, any other error opens the details under `failed_title`. False
// when the job has its result.
template <class T>
bool ended_without(App& app, const Result<T>& result, std::string stopped_text, std::string failed_title) {
  if (result.ok()) return false;
  if (result.error().is_stopped())
    app.input().status_line = std::move(stopped_text);
  else
    show_error(app, std::move(failed_title), result.error());
  // The caller returns on true, so the value of a failed result is never read.
  return true;
}

void list_made(App& app, Result<MadeChecksumList> made) {
  if (ended_without(app, made, tr("sums.stopped"), tr("sums.make_failed"))) return;
  // The panels were listed before the new file was written, so both are read again.
  relist_both_panels(app);
  app.input().status_line = tr_plural("sums.made", made->files, {{"name", name_of(made->path)}});
}

// A stop has no text of its own here: a check that was cut short can still carry rows, and the
// report adds the note on the stop to their counts.
void list_checked(App& app, Result<ListCheck> checked) {
  if (!checked.ok()) {
    show_error(app, tr("sums.verify_failed"), checked.error());
    return;
  }
  // Besides building the text, this call changes the marks in the panels, so they are set before
  // the dialog opens.
  std::string text = apply_check_report(app, *checked);
  app.input().status_line.reset();
  open_job_dialog(app.screens().modal, app.screens().pending, 
      modal::Message(tr("sums.verify_title", {{"name", name_of(checked->list)}}), std::move(text)));
}

void file_split(App& app, Result<SplitResult> split) {
  if (ended_without(app, split, tr("split.stopped"), tr("split.split_failed"))) return;
  relist_both_panels(app);
  app.input().status_line =
      tr_plural("split.done", split->parts.size(), {{"sums", name_of(split->checksum_file)}});
}

void parts_joined(App& app, Result<JoinResult> joined) {
  if (ended_without(app, joined, tr("split.stopped"), tr("split.join_failed"))) return;
  relist_both_panels(app);
  const std::string name = name_of(joined->path);
  // Only a mismatch opens a dialog; the two other outcomes fit on the status line and return from
  // their case.
  switch (joined->check) {
    case JoinCheck::Matches: app.input().status_line = tr("split.joined_ok", {{"name", name}}); return;
    case JoinCheck::NoChecksum: app.input().status_line = tr("split.joined", {{"name", name}}); return;
    case JoinCheck::Mismatch: {
      app.input().status_line.reset();
      // A damaged join found a file of its name: that file stayed, the
      // joined parts went beside it.
      std::string text = joined->kept ? tr("split.mismatch_kept", {{"name", name_of(*joined->kept)}, {"joined", name}})
                                      : tr("split.mismatch", {{"name", name}});
      open_job_dialog(app.screens().modal, app.screens().pending, modal::Message(action_label(Action::JoinParts), std::move(text)));
      return;
    }
  }
}

// The entries of the list's folder that hold a changed or unread file: the
// file itself when it lies in that folder, else the subfolder holding it.
std::set<std::string> entries_to_mark(const ListCheck& check, const fs::path& folder) {
  std::set<std::string> out;
  for (const CheckedEntry& row : check.rows) {
    const auto kind = row.outcome.kind;
    // A missing file has no entry that could be marked, so it appears in the report's text alone.
    if (kind != CheckOutcome::Kind::Changed && kind != CheckOutcome::Kind::NotRead) continue;
    if (!row.path) continue;
    // This works on the path text without asking the disk. With the folder /a and the file
    // /a/sub/x, the relative path is sub/x, its first part is sub, and the entry to mark is
    // /a/sub.
    const fs::path rel = row.path->lexically_normal().lexically_relative(folder.lexically_normal());
    // An empty result means that no relative path exists; it has to be tested first, because an
    // empty path has no first part to read. A path that begins with ".." lies outside the folder.
    if (rel.empty() || *rel.begin() == "..") continue;
    // The same normal form is used when the panels' entries are looked up, else equal paths could
    // differ as text. The set folds several bad files of one subfolder into one mark.
    out.insert((folder / *rel.begin()).lexically_normal().native());
  }
  return out;
}

std::string row_line(const CheckedEntry& row) {
  // The reason is optional, so a line is either "name: word" or "name: word: reason".
  OutcomeWord word = checksum_result_word(row.outcome);
  std::string line = control_pictures(row.name) + ": " + render(word.word);
  if (word.reason) line += ": " + render(*word.reason);
  return line;
}

}  // namespace

// The base class is built before the members, so the action is read from `what` before `what` is
// moved into `info`.
ChecksumJob::ChecksumJob(SumsJobInfo what)
    : ChannelJob(JobTraits{.writes_files = true, .stoppable = true, .drains = true}, action_label(what.action)),
      info(std::move(what)) {}

std::string sums_stop_key_text(const App& app, Action action) {
  const KeyTable& keys = app.looks().config.keys;
  if (auto key = terminal_key_of_action(keys, action); key && !key->empty()) return *key;
  const std::string menu = terminal_key_of_action(keys, Action::Menu).value_or("");
  return menu + " \u2192 " + action_menu_label(app, action);
}

std::string sums_progress_line(const App& app, const ChecksumJob& job) {
  const SumsProgress& p = job.info.progress;
  const std::string pct = std::to_string(percent(p.bytes_done, p.bytes_all));
  std::string busy;
  // The index counts from 0, so index 2 of 5 files reads as 3 of 5. With a single file the count
  // is left out.
  if (p.count > 1)
    busy = tr("sums.busy_of", {{"what", job.label()},
                               {"name", p.name},
                               {"n", std::to_string(p.index + 1)},
                               {"all", std::to_string(p.count)},
                               {"pct", pct}});
  else
    busy = tr("sums.busy", {{"what", job.label()}, {"name", p.name}, {"pct", pct}});
  // Once a stop was asked, the key has nothing more to do, so its hint gives way to the stopping
  // text.
  const std::string stop = job.stop_requested()
                               ? tr("media.stopping")
                               : tr("searchable.stop_key", {{"key", sums_stop_key_text(app, job.info.stop_action)}});
  return busy + std::string(kSumsPartSeparator) + stop;
}

bool ChecksumJob::show_progress(App& app) {
  std::string line = sums_progress_line(app, *this);
  std::optional<std::string>& status = app.input().status_line;
  bool changed = false;
  // The line may be written when it is absent, empty, or still the text this job put there. Any
  // other text belongs to another command and stays until it is cleared; progress shows again
  // after that.
  if ((!status || status->empty() || *status == info.last_text) && status != line) {
    status = line;
    changed = true;
  }
  // This comes last, because the test above needs the previous text and `line` is given away here.
  info.last_text = std::move(line);
  return changed;
}

void ChecksumJob::on_event(App&, ChecksumEvent event) {
  // Events of other types are passed over here; results are handled in on_final.
  if (auto* progress = std::get_if<SumsProgress>(&event)) info.progress = std::move(*progress);
}

// Drawing once per pass, not per event, means that several events in between cost one change of
// the status line.
bool ChecksumJob::on_pass(App& app) { return show_progress(app); }

void ChecksumJob::on_final(App& app, ChecksumEvent event) {
  // The type of the event picks the handler at compile time. A progress event matches no branch
  // and does nothing.
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SumsMade>) list_made(app, std::move(e.result));
        else if constexpr (std::is_same_v<T, SumsVerified>) list_checked(app, std::move(e.result));
        else if constexpr (std::is_same_v<T, SplitDone>) file_split(app, std::move(e.result));
        else if constexpr (std::is_same_v<T, JoinDone>) parts_joined(app, std::move(e.result));
      },
      event);
}

std::string apply_check_report(App& app, const ListCheck& check) {
  const fs::path folder = check.list.has_filename() ? check.list.parent_path() : fs::path();
  const std::set<std::string> to_mark = entries_to_mark(check, folder);
  for (Panel& panel : app.panels()) {
    if (!same_place(panel.path, folder)) continue;
    // Old marks go first, so that what is marked afterwards is exactly what the check found. It
    // also matters for the toggle below, which would take the mark off an entry that already had
    // one.
    panel.marks.clear();
    panel.marked_size = 0;
    for (std::size_t i = 0; i < panel.entries.size(); ++i) {
      const PanelEntry& e = panel.entries[i];
      if (!e.is_parent_row() && to_mark.count(fs::path(e.path()).lexically_normal().native())) toggle_mark(panel, i);
    }
  }

  std::uint64_t ok = 0, changed = 0, missing = 0, unread = 0;
  std::vector<std::string> lines;
  for (const CheckedEntry& row : check.rows) {
    switch (row.outcome.kind) {
      // This `continue` goes on to the next row, so an OK file is counted but gets no line; the
      // `break` of the other cases leads to the push_back.
      case CheckOutcome::Kind::Ok: ++ok; continue;
      case CheckOutcome::Kind::Changed: ++changed; break;
      case CheckOutcome::Kind::Missing: ++missing; break;
      case CheckOutcome::Kind::NotRead: ++unread; break;
    }
    lines.push_back(row_line(row));
  }

  // The OK count is shown even when it is 0, so the text is never empty; the other counts appear
  // only when there is something to tell.
  std::string text = tr_plural("sums.ok", ok);
  if (changed) text += ", " + tr_plural("sums.changed", changed);
  if (missing) text += ", " + tr_plural("sums.missing", missing);
  if (unread) text += ", " + tr_plural("sums.unreadable", unread);
  if (check.stopped) text += std::string(kSumsPartSeparator) + tr("sums.stopped");
  if (!to_mark.empty()) text += "\n" + tr("sums.marked");
  if (!lines.empty()) {
    text += "\n";
    // With 35 lines, the first 30 are shown and the line after them counts the other 5.
    for (std::size_t i = 0; i < lines.size() && i < kMostReportLines; ++i) text += "\n" + lines[i];
    if (lines.size() > kMostReportLines) text += "\n" + tr_plural("sums.more", lines.size() - kMostReportLines);
  }
  return text;
}

}  // namespace quendral
