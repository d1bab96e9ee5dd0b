/*
 * Opens the replace dialog, handles its keys, and starts and finishes its runs. Enter in the
 * fields starts a plan run, whose result ReplaceRun puts into the dialog with the changes ticked;
 * Enter in the preview applies the ticked ones. An edit of the texts or options drops the plan, so
 * what gets applied was planned for what the fields show. During a run `job` is set, which blocks
 * the keys and turns closing into a request to stop; the run's end clears it.
 */
#include "app/replace/replace_start.h"

#include <algorithm>
#include <utility>

#include "app/commands/dialog_keys.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/job_end_report.h"
#include "app/replace/replace_dialog.h"
#include "app/replace/replace_job.h"
#include "app/shell/action_label.h"
#include "app/shell/action_menu.h"
#include "app/shell/app.h"
#include "app/shell/folder_sizes.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panel_selection.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/shell/typed_character.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/fs/undo_list.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSeparator = " · ";

// The focus must leave the preview together with the plan, or keys would reach fields_key with no
// field or box in focus. The old rows and ticks stay behind, so they count only while `plan` is
// set.
void drop_plan(ReplaceDialog& d) {
  d.plan.reset();
  if (d.focus == kFocusPreview) d.focus = kFocusFind;
}

// The dialog's plan or apply run: its one event goes into the dialog, and
// a finished apply closes it.
class ReplaceRun final : public ChannelJob<ReplaceEvent> {
 public:
  ReplaceRun(modal::Replace& screen, bool apply)
      : ChannelJob(JobTraits{}, action_label(Action::Replace)), screen_(screen), apply_(apply) {}

 protected:
  void on_final(App& app, ReplaceEvent event) override {
    ReplaceDialog& d = screen_.dialog;
    // Cleared for any outcome, so that a dialog that stays open takes keys again and can be
    // closed.
    d.job.reset();
    if (auto* failed = std::get_if<replace_event::Failed>(&event)) {
      // A failed apply closes the dialog and reports, while a failed plan leaves it open with the
      // message, so the query can be corrected.
      if (apply_) return close_with_details(app, render(failed->error));
      d.message = render(failed->error);
    } else if (auto* planned = std::get_if<replace_event::Planned>(&event)) {
      take_plan(d, std::move(planned->plan));
    } else if (auto* applied = std::get_if<replace_event::Applied>(&event)) {
      finished(app, std::move(applied->outcome));
    }
  }

  // Ends the run as a Failed event would, with a general text, since there is no error to render.
  void lost(App& app) override {
    screen_.dialog.job.reset();
    if (apply_) return close_with_details(app, tr("replace.failed"));
    screen_.dialog.message = tr("replace.failed");
  }

 private:
  static void take_plan(ReplaceDialog& d, ReplacePlan plan) {
    d.ticks.clear();
    // One list per planned file, in plan order: files with 2 and 1 changes give {true, true} and
    // {true}. Other code uses the same indexes for ticks and plan->files.
    for (const PlannedFile& f : plan.files) d.ticks.emplace_back(f.changes.size(), true);
    d.rows = preview_rows(plan);
    d.cursor = 0;
    d.scroll = 0;
    if (plan.files.empty()) d.message = tr("replace.none", {{"looked", tr_plural("preview.files", plan.looked)}});
    // Moved last, because the ticks, rows and message above are read from it.
    d.plan = std::move(plan);
  }

  void close_dialog(App& app) {
    std::optional<Modal>& slot = app.screens().modal;
    // Compares addresses, so a different modal that now fills the slot stays open.
    if (slot && &slot->screen() == &screen_) slot.reset();
  }

  // The files an apply was given, which are all it may have written: a
  // folder compare is made again only when they lie in its folders.
  std::vector<fs::path> files_applied_to() const {
    std::vector<fs::path> out;
    const ReplaceDialog& d = screen_.dialog;
    if (!d.plan) return out;
    for (std::size_t i = 0; i < d.ticks.size() && i < d.plan->files.size(); ++i)
      if (std::any_of(d.ticks[i].begin(), d.ticks[i].end(), [](bool t) { return t; }))
        out.push_back(d.plan->files[i].path);
    return out;
  }

  void close_with_details(App& app, std::string text) {
    // Taken before the dialog closes, as the list is built from its plan and ticks.
    const std::vector<fs::path> touched = files_applied_to();
    close_dialog(app);
    report_job_end(app, std::string(), tr("replace.failed"), {std::move(text)}, {}, touched);
  }

  void finished(App& app, ApplyOutcome outcome) {
    const std::vector<fs::path> touched = files_applied_to();
    close_dialog(app);  // the dialog is gone from here on
    // The folders holding the files written show their new sizes.
    const auto [left, right] = forget_folder_sizes(app, undo_entry_paths(outcome.undo));
    for (const unsigned side : {0u, 1u})
      if ((side == 0 ? left : right) && !app.panels().sizes_held && wants_folder_sizes(app, app.panels()[side]))
        start_folder_sizes(app, side);
    std::string text =
        tr_plural("replace.done", outcome.replaced, {{"files", tr_plural("preview.files", outcome.written)}});
    if (!outcome.undo.items.empty()) {
      text += kSeparator +
              tr("undo.hint", {{"key", display_key_of_action(app.looks().config.keys, Action::Undo).value_or("")}});
      push_undo_entry(app.session().undo_list, std::move(outcome.undo));
    }
    std::vector<std::string> problems;
    for (const Message& m : outcome.failures) problems.push_back(render(m));
    // Files left out do not undo what was written to the others: the
    // dialog leads with that, and the status line keeps it once it closes;
    // with nothing written, with the first file's reason.
    std::string lead;
    if (outcome.written > 0) lead = text;
    else if (!outcome.failures.empty()) lead = render(undo_problem_reason(outcome.failures.front()));
    // Worked out before `problems` is moved away. With 3 files written and 1 failure, the summary
    // leads and stays in the status line; with none written and 2 failures, the first one's reason
    // leads and the status line is not set here.
    const bool keep = !problems.empty() && outcome.written > 0;
    report_job_end(app, text, tr("replace.failed"), std::move(problems), std::move(lead), touched);
    if (keep) app.input().status_line = std::move(text);
  }

  // Not owned. close_dialog may destroy the screen, so nothing may use this reference afterwards.
  modal::Replace& screen_;
  // Kept apart from the dialog's `job`, which is already reset when on_final and lost need to know
  // the kind of run.
  bool apply_;
};

// Signed, so that a step past the start stops at 0 instead of wrapping around: from row 3, -10
// gives 0, and from row 15 of 20, +10 gives 19.
void move_cursor(ReplaceDialog& d, long step) {
  if (d.rows.empty()) return;
  long last = static_cast<long>(d.rows.size()) - 1;
  long to = std::clamp(static_cast<long>(d.cursor) + step, 0L, last);
  d.cursor = static_cast<std::size_t>(to);
}

void preview_key(App& app, modal::Replace& screen, const KeyChord& key) {
  using K = ChordKey::Kind;
  ReplaceDialog& d = screen.dialog;
  switch (key.key.kind) {
    case K::Insert: return toggle_file_changes(d);
    case K::Enter:
      // Without a tick Enter does nothing, so an apply started here has at least one file to
      // write.
      if (count_ticked_changes(d.ticks) > 0) start_replace_job(app, screen, true);
      return;
    // Continues the ring of fields_key, in which the preview is the sixth stop, between the last
    // box and the find field.
    case K::Tab: d.focus = key.shift ? kFocusWord : kFocusFind; return;
    case K::Up: return move_cursor(d, -1);
    case K::Down: return move_cursor(d, 1);
    case K::PageUp: return move_cursor(d, -10);
    case K::PageDown: return move_cursor(d, 10);
    case K::Home: d.cursor = 0; return;
    case K::End: d.cursor = d.rows.empty() ? 0 : d.rows.size() - 1; return;
    case K::Char:
      if (key.key.code == U' ' && !key.ctrl && !key.alt) toggle_file_changes(d);
      return;
    default: return;
  }
}

void fields_key(App& app, modal::Replace& screen, const KeyChord& key) {
  using K = ChordKey::Kind;
  ReplaceDialog& d = screen.dialog;
  std::string* field = d.focus == kFocusFind ? &d.find : d.focus == kFocusWith ? &d.with : nullptr;
  // Shift+Tab on the find field gives (0 + 6 - 1) % 6 = 5, the preview, or (0 + 5 - 1) % 5 = 4,
  // the last box, when there is none. Adding `stops` before the subtraction keeps the unsigned
  // value from wrapping.
  const unsigned stops = d.plan_has_files() ? 6 : 5;
  switch (key.key.kind) {
    case K::Enter:
      // Dropped before the run starts, so a run that fails leaves no old preview behind.
      drop_plan(d);
      start_replace_job(app, screen, false);
      return;
    case K::Tab:
      d.focus = key.shift ? (d.focus + stops - 1) % stops : (d.focus + 1) % stops;
      return;
    case K::Down:
      if (d.plan_has_files()) d.focus = kFocusPreview;
      return;
    case K::Backspace:
      if (field) {
        pop_last_character(*field);
        drop_plan(d);
      }
      return;
    case K::Char: break;
    default: return;
  }
  // This block returns in every case. Past it the focus is on a text field and `field` is not
  // null, since drop_plan does not let the focus stay on a preview that is gone.
  const bool box = d.focus >= kFocusRegex && d.focus <= kFocusWord;
  if (box) {
    if (key.key.code != U' ' || key.ctrl || key.alt) return;
    bool& option = d.focus == kFocusRegex ? d.regex : d.focus == kFocusCase ? d.match_case : d.word;
    option = !option;
    drop_plan(d);
    return;
  }
  if (key.ctrl && !key.alt && (key.key.code == U'u' || key.key.code == U'U')) {
    field->clear();
    drop_plan(d);
    return;
  }
  if (auto ch = typed_character(key)) {
    append_utf8(*field, *ch);
    drop_plan(d);
  }
}

}  // namespace

void start_replace(App& app) {
  const Panel& panel = app.panels().active_panel();
  // Files are rewritten on the disk only: not inside an archive, a history,
  // a snapshot or a package's list.
  if (!is_on_disk(panel.path) || panel.entries.empty()) {
    app.input().status_line = tr("replace.not_here");
    return;
  }
  // The selection (the marked items, else the one under the cursor); on
  // "..", the whole folder.
  std::vector<fs::path> items = selected_paths(panel);
  if (items.empty()) items.push_back(panel.path);
  ReplaceDialog dialog;
  // The title is built while `items` still holds the paths; they are moved into the dialog below.
  dialog.title = tr("replace.title", {{"what", items_label(items)}});
  dialog.root = panel.path;
  dialog.items = std::move(items);
  app.screens().modal = Modal{modal::Replace{std::move(dialog)}};
}

namespace {

// The deepest folder that holds every path, compared component by
// component; empty when only the root would.
fs::path common_folder(const std::vector<fs::path>& paths) {
  // Climbs from the first file's folder until it holds the others too: for /a/b/c and /a/d/e, /a/b
  // fails and /a is returned. Needs at least one path.
  fs::path folder = paths.front().parent_path();
  const auto holds = [](const fs::path& above, const fs::path& path) {
    auto a = above.begin();
    auto p = path.begin();
    for (; a != above.end(); ++a, ++p)
      if (p == path.end() || *a != *p) return false;
    return true;
  };
  for (;;) {
    if (std::all_of(paths.begin(), paths.end(), [&](const fs::path& p) { return holds(folder, p); })) return folder;
    if (!folder.has_relative_path()) return {};
    folder = folder.parent_path();
  }
}

}  // namespace

// Opens the dialog on given files with the find text filled in; no run starts until Enter is
// pressed. The empty list is turned away first, as common_folder reads the first path.
void start_replace_with(App& app, std::vector<fs::path> files, std::string find_text) {
  if (files.empty()) {
    app.input().status_line = tr("replace.no_files");
    return;
  }
  ReplaceDialog dialog;
  dialog.title = tr("replace.title", {{"what", items_label(files)}});
  dialog.root = common_folder(files);
  dialog.items = std::move(files);
  dialog.find = std::move(find_text);
  app.screens().modal = Modal{modal::Replace{std::move(dialog)}};
}

void start_replace_job(App& app, modal::Replace& screen, bool apply) {
  ReplaceDialog& d = screen.dialog;
  ReplaceJob job;
  std::uint64_t total = 0;
  if (apply && d.plan) {
    // The plan is copied, because the dialog goes on drawing its own and files_applied_to reads it
    // when the run ends.
    ReplaceApplyRequest request{*d.plan, {}};
    for (std::size_t i = 0; i < d.ticks.size() && i < d.plan->files.size(); ++i) {
      const std::vector<bool>& ticks = d.ticks[i];
      if (std::none_of(ticks.begin(), ticks.end(), [](bool t) { return t; })) continue;
      FileTicks entry;
      entry.file = i;
      // The request names the exceptions: ticks {true, false, true} give unticked {1}. Files with
      // no tick were skipped above, so a file that is listed has something to write.
      for (std::size_t c = 0; c < ticks.size(); ++c)
        if (!ticks[c]) entry.unticked.push_back(c);
      request.ticks.push_back(std::move(entry));
    }
    // Counts the files with a tick, not those of the plan; the status line shows progress against
    // it.
    total = request.ticks.size();
    job.run = std::move(request);
  } else {
    // An apply without a plan becomes a plan run, and the flag is corrected so that ReplaceRunning
    // and ReplaceRun below agree with the request.
    apply = false;
    job.run = ReplacePlanRequest{d.items, ReplaceQuery{d.find, d.with, d.regex, d.match_case, d.word}};
  }
  d.message.reset();
  // Taken before `job` is moved into the thread's function. The dialog and the run share the
  // progress, which status_text reads, and the stop flag, through which close ends the run.
  d.job = ReplaceRunning{job.stop, job.progress, total, apply};
  app.jobs().start(
      std::make_unique<ReplaceRun>(screen, apply),
      [job = std::move(job)](Sender<ReplaceEvent> sender) mutable {
        // The sender arrives with the call, so the job is completed here before it is handed on.
        job.sender = std::move(sender);
        replace_job(std::move(job));
      },
      &screen.jobs());
}

void replace_dialog_key(App& app, modal::Replace& screen, const KeyChord& key) {
  ReplaceDialog& d = screen.dialog;
  // Also keeps the plan and ticks as they were when an apply began, which files_applied_to relies
  // on.
  if (d.job) return;
  if (d.focus == kFocusPreview && d.plan_has_files()) return preview_key(app, screen, key);
  fields_key(app, screen, key);
}

namespace modal {

KeyAnswer Replace::key(App& app, const KeyChord& key) {
  replace_dialog_key(app, *this, key);
  return KeyAnswer::Stay;
}

// Leaves in steps: a running job is asked to stop and the dialog waits for its end, the preview
// gives the focus back to the fields, and otherwise the dialog closes.
KeyAnswer Replace::close(App& app) {
  if (dialog.job) {
    dialog.job->stop.request();
    return KeyAnswer::Stay;
  }
  if (dialog.focus == kFocusPreview && dialog.plan_has_files()) {
    dialog.focus = kFocusFind;
    return KeyAnswer::Stay;
  }
  return KeyAnswer::Leave;
}

// A const method, yet drawing adjusts the cursor and scroll, which is why `dialog` is mutable.
std::optional<term::Position> Replace::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_replace_dialog(buffer, area, app.looks().theme, dialog);
  return std::nullopt;
}

}  // namespace modal

}  // namespace quendral
