/*
 * Drives the sync dialog from its opening to the end of the sync. Opening it starts a plan run;
 * Enter then starts a second run that carries out the very plan on show, and the space key flips
 * the delete box and plans anew. At most one run is active: while `dialog.job` is set, keys can
 * only ask it to stop. Each run ends in SyncRun, which either updates the dialog or closes it and
 * reports elsewhere. SyncRun refers to the screen inside the modal slot, so nothing may touch that
 * screen once close_dialog has emptied the slot.
 */
#include "app/compare/sync_dialog.h"

#include <algorithm>
#include <utility>

#include "app/commands/dialog_keys.h"
#include "app/commands/file_operation_start.h"
#include "app/compare/folder_compare_run.h"
#include "app/compare/sync_job.h"
#include "app/dialogs/message.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/ui/list_scroll.h"
#include "core/compare/folder_compare.h"
#include "core/config/key_display.h"
#include "core/fs/undo_list.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

void start_sync_job(App& app, modal::Sync& screen, bool carry_out);

// The folder both panels compare stays compared: after a sync it is
// compared again, the sync's result standing before the compare's texts.
void compare_again_after(App& app, const std::string& done_text) {
  FolderCompare* compare = panels_folder_compare(app);
  if (!compare) return;
  start_folder_compare(app, compare->by_content, done_text);
}

// A plan or carrying-out run of the dialog that owns it.
class SyncRun final : public ChannelJob<SyncEvent> {
 public:
  SyncRun(modal::Sync& screen, bool writes)
      : ChannelJob(JobTraits{.writes_files = writes}, action_label(Action::CompareFolders)), screen_(screen) {}

 protected:
  void on_final(App& app, SyncEvent event) override {
    SyncDialog& d = screen_.dialog;
    // Cleared first whatever the event, since a set `job` makes the dialog ignore everything but
    // the close keys.
    d.job.reset();
    if (auto* planned = std::get_if<sync_event::Planned>(&event)) {
      d.plan = std::make_shared<const SyncPlan>(std::move(planned->plan));
      d.scroll = 0;
      // The message wins over the plan's summary in the status line, so an empty plan says this
      // instead. It stays until the next run starts.
      if (d.plan->steps_count == 0) d.message = tr("sync.none");
    } else if (auto* failed = std::get_if<sync_event::PlanFailed>(&event)) {
      // start_sync_job dropped the old plan before this run, so Enter now plans again instead of
      // carrying anything out.
      d.message = render(failed->error);
    } else if (auto* run_failed = std::get_if<sync_event::RunFailed>(&event)) {
      close_dialog(app);
      app.screens().modal = Modal{modal::Message{tr("sync.failed"), render(run_failed->error)}};
    } else if (auto* done = std::get_if<sync_event::Done>(&event)) {
      finished(app, std::move(done->outcome));
    }
  }

  void lost(App& app) override {
    // Read before the reset below discards it; it decides whether the dialog stays open with a
    // message or gives way to one.
    const bool writing = screen_.dialog.job && screen_.dialog.job->writing;
    screen_.dialog.job.reset();
    if (!writing) {
      screen_.dialog.message = tr("sync.failed");
      return;
    }
    close_dialog(app);
    app.screens().modal = Modal{modal::Message{tr("sync.failed"), tr("sync.failed")}};
  }

 private:
  void close_dialog(App& app) {
    std::optional<Modal>& slot = app.screens().modal;
    // Compared by address, so that another dialog that has taken the slot meanwhile is left open.
    if (slot && &slot->screen() == &screen_) slot.reset();
  }

  // Takes the outcome by value because closing the dialog destroys the screen; the rest works only
  // on `app` and on this copy.
  void finished(App& app, SyncOutcome outcome) {
    close_dialog(app);  // the dialog is gone from here on
    std::string text = tr("sync.done", {{"copied", std::to_string(outcome.copied)},
                                        {"replaced", std::to_string(outcome.replaced)},
                                        {"deleted", std::to_string(outcome.deleted)}});
    if (outcome.kept) text += " · " + tr("sync.kept", {{"path", outcome.kept->string()}});
    // The folders the run changed are measured again.
    forget_folder_sizes(app, undo_entry_paths(outcome.undo));
    if (!outcome.undo.items.empty()) {
      text += " · " +
              tr("undo.hint", {{"key", display_key_of_action(app.looks().config.keys, Action::Undo).value_or("")}});
      // The undo items are moved out here, so the paths to measure again and the test for an empty
      // list have to come before.
      push_undo_entry(app.session().undo_list, std::move(outcome.undo));
    }
    // Passes the result on as the prefix of the new compare, which writes it to the status line;
    // when no compare is held, the text is written there further down.
    compare_again_after(app, text);
    for (Panel& panel : app.panels()) {
      panel.marks.clear();
      panel.marked_size = 0;
    }
    relist_compared_panels(app);
    if (outcome.lines.empty()) {
      if (!panels_folder_compare(app)) app.input().status_line = std::move(text);
      return;
    }
    std::string details;
    for (const Message& line : outcome.lines) details += (details.empty() ? "" : "\n") + render(line);
    app.screens().modal = Modal{modal::Message{tr("sync.failed"), std::move(details)}};
  }

  modal::Sync& screen_;
};

// A carrying-out run shares the plan the user has seen. A plan run takes its inputs from the
// dialog and drops the old plan at once, so that no plan made for another state of the box can be
// carried out.
void start_sync_job(App& app, modal::Sync& screen, bool carry_out) {
  SyncDialog& d = screen.dialog;
  SyncJob job;
  if (carry_out && d.plan) {
    job.run = d.plan;
  } else {
    job.run = SyncPlanInputs{d.from, d.target, d.compare_bytes, d.delete_extra};
    d.plan.reset();
  }
  d.message.reset();
  // Filled before `job` is moved into the thread body. The counter is a shared pointer, so the
  // dialog reads the number the run is counting up.
  d.job = SyncRunning{job.stop, job.counter, carry_out};
  app.jobs().start(
      std::make_unique<SyncRun>(screen, carry_out),
      [job = std::move(job)](Sender<SyncEvent> sender) mutable {
        job.sender = std::move(sender);
        sync_job(std::move(job));
      },
      &screen.jobs());
}

// True means the dialog may leave. During a run it stays false: the close keys only request a
// stop, and the dialog waits for the run's last event.
bool sync_dialog_key(App& app, modal::Sync& screen, const KeyChord& key, std::optional<Action> action) {
  using K = ChordKey::Kind;
  SyncDialog& d = screen.dialog;
  const K kind = key.key.kind;
  const bool close_key = kind == K::Esc || action == Action::Quit;
  if (d.job) {
    if (close_key) d.job->stop.request();
    return false;
  }
  if (close_key) return true;
  switch (kind) {
    case K::Enter:
      // With 3 steps planned Enter carries them out; with no plan or 0 steps it plans again, which
      // picks up changes made in the folders since.
      start_sync_job(app, screen, d.plan && d.plan->steps_count > 0);
      return false;
    case K::PageUp:
    case K::Up:
    case K::PageDown:
    case K::Down:
      scroll_list_key(kind, d.scroll, sync_plan_line_count(d));
      return false;
    default: break;
  }
  if (kind == K::Char && key.key.code == U' ' && !key.ctrl && !key.alt) {
    d.delete_extra = !d.delete_extra;
    // The steps depend on the box, so the plan on show no longer holds once it flips.
    start_sync_job(app, screen, false);
  }
  return false;
}

}  // namespace

void open_sync_dialog(App& app, const std::filesystem::path& from, const std::filesystem::path& to,
                      bool compare_bytes) {
  SyncDialog dialog;
  dialog.title = tr("sync.title", {{"to", sync_root_name(to)}, {"from", sync_root_name(from)}});
  dialog.from = from;
  dialog.target = to;
  dialog.compare_bytes = compare_bytes;
  dialog.undo_label = display_key_of_action(app.looks().config.keys, Action::Undo).value_or("");
  app.screens().modal = Modal{modal::Sync{std::move(dialog)}};
  // Started only once the dialog sits in the modal slot, and with the screen found there, because
  // the run keeps a reference to it.
  if (auto* screen = app.screens().modal->as<modal::Sync>()) start_sync_job(app, *screen, false);
}

namespace modal {

KeyAnswer Sync::key(App& app, const KeyChord& key) {
  return sync_dialog_key(app, *this, key, action_of_key(app, key)) ? KeyAnswer::Leave : KeyAnswer::Stay;
}

KeyAnswer Sync::close(App&) {
  if (dialog.job) {
    dialog.job->stop.request();
    return KeyAnswer::Stay;
  }
  return KeyAnswer::Leave;
}

std::optional<term::Position> Sync::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  // Drawing may change the dialog although this method is const: it pulls `scroll` back into the
  // list, which is why `dialog` is mutable.
  draw_sync_dialog(buffer, area, app.looks().theme, dialog);
  return std::nullopt;
}

}  // namespace modal

}  // namespace quendral
