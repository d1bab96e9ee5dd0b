/*
 * Opens the dialog over the panel's selection, answers its keys and connects its background runs
 * to the screen. Enter starts a plan run, and once a plan with changes stands, Enter applies it;
 * editing a field or a box drops the plan, so what is applied matches what is shown.
 * start_attrs_job gives the dialog and the job the same stop flag and counter. AttrsRun then
 * brings the single event back into the dialog, or closes it after an apply and reports in the
 * status line.
 */
#include "app/attributes/attributes_start.h"

#include <algorithm>

#include "app/attributes/attributes_dialog.h"
#include "app/attributes/attributes_job.h"
#include "app/commands/dialog_keys.h"
#include "app/dialogs/message.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panel_selection.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/config/key_display.h"
#include "core/base/utf8.h"
#include "core/fs/undo_list.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "app/shell/action_label.h"
#include "app/ui/list_scroll.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// A folder on the disk, as its listing shows: a plain folder (no virtual
// place) that could be listed. A listing that failed all the way up leaves
// the panel without entries.
bool on_disk(const Panel& panel) {
  if (panel.path.empty() || is_virtual_place(panel.path)) return false;
  return !panel.entries.empty();
}

// Must count the lines as the drawing builds them: 2000 items kept of 2500 planned, with 3 left
// out, make 2004. Without a plan there is nothing to scroll.
std::size_t plan_lines(const AttrsDialog& d) {
  if (!d.plan) return 0;
  std::size_t n = d.plan->items.size() + d.plan->left_out.size();
  if (d.plan->items.size() < d.plan->total) ++n;
  return n;
}

}  // namespace

void start_attributes(App& app) {
  const Panel& panel = app.panels().active_panel();
  if (!on_disk(panel)) {
    app.input().status_line = tr("attrs.not_here");
    return;
  }
  const std::vector<const FolderEntry*> rows = selected_rows(panel);
  if (rows.empty()) {
    app.input().status_line = tr("attrs.nothing_marked");
    return;
  }
  std::vector<fs::path> items;
  items.reserve(rows.size());
  for (const FolderEntry* e : rows) items.push_back(e->path());
  AttrsDialog dialog;
  // Made while items still holds the paths; they are moved into the dialog further down.
  std::string what = items.size() == 1 ? undo_file_name_text(items[0]) : tr_plural("items", items.size());
  dialog.title = tr("attrs.title", {{"what", what}});
  // Into folders by default when every item is a folder itself, not a link
  // to one: the rows know, so a large marking is not examined again here.
  dialog.recursive =
      std::all_of(rows.begin(), rows.end(), [](const FolderEntry* e) { return e->is_dir && !e->is_link; });
  dialog.items = std::move(items);
  dialog.folder = panel.path;
  app.screens().modal = Modal{modal::Attrs{std::move(dialog)}};
}

namespace {

// A plan or apply run of the dialog that owns it: its one event goes into
// the dialog, and a finished apply closes it.
class AttrsRun final : public ChannelJob<AttrsEvent> {
 public:
  explicit AttrsRun(modal::Attrs& screen) : ChannelJob(JobTraits{}, action_label(Action::Attrs)), screen_(screen) {}

 protected:
  void on_final(App& app, AttrsEvent event) override {
    AttrsDialog& d = screen_.dialog;
    // Cleared first for every kind of event, since the dialog ignores all keys but the closing
    // ones while job is set.
    d.job.reset();
    if (auto* failed = std::get_if<attrs_event::Failed>(&event)) {
      d.message = render(failed->error);
    } else if (auto* plan = std::get_if<attrs_event::Plan>(&event)) {
      d.plan = std::move(plan->plan);
      // A new plan starts at its top, as the old position belonged to another list.
      d.scroll = 0;
      if (d.plan->total == 0) d.message = tr("attrs.none");
    } else if (auto* done = std::get_if<attrs_event::Done>(&event)) {
      finished(app, std::move(*done));
    }
  }

  // The run's thread ended without its event.
  void lost(App&) override {
    screen_.dialog.job.reset();
    screen_.dialog.message = tr("attrs.failed");
  }

 private:
  void finished(App& app, attrs_event::Done done) {
    std::optional<Modal>& slot = app.screens().modal;
    // Closes the slot only if it still holds this very screen. From here on the code may use only
    // app, slot and done, because screen_ refers to a destroyed object.
    if (slot && &slot->screen() == &screen_) slot.reset();  // the dialog is gone from here on
    // Read before the entry is moved into the undo list; the undo hint is shown only if something
    // was changed.
    const bool keeps = !done.entry.items.empty();
    push_undo_entry(app.session().undo_list, std::move(done.entry));
    std::string text = tr_plural("attrs.done", done.changed);
    if (keeps) {
      text += " · " +
              tr("undo.hint", {{"key", display_key_of_action(app.looks().config.keys, Action::Undo).value_or("")}});
    }
    app.input().status_line = std::move(text);
    // What was left out or missed opens as a message box in the slot the dialog has just given up.
    if (!done.lines.empty()) {
      std::string details;
      for (const Message& line : done.lines) details += (details.empty() ? "" : "\n") + render(line);
      slot = Modal{modal::Message{tr("attrs.failed"), std::move(details)}};
    }
  }

  modal::Attrs& screen_;
};

}  // namespace

void start_attrs_job(App& app, modal::Attrs& screen, bool apply) {
  AttrsDialog& dialog = screen.dialog;
  AttrsJob job;
  // Asking to apply without a plan falls through to a plan run, so nothing is written that was not
  // planned first.
  if (apply && dialog.plan) {
    job.run = AttrsApplyRequest{*dialog.plan};
  } else {
    job.run = AttrsPlanRequest{dialog.items, dialog.mode, dialog.date, dialog.access_too, dialog.recursive, dialog.folder};
  }
  dialog.message.reset();
  // Must come before job is moved into the lambda below, which would leave nothing to copy the
  // flag and counter from.
  dialog.job = AttrsRunning{job.stop, job.counter, apply};
  app.jobs().start(
      std::make_unique<AttrsRun>(screen),
      [job = std::move(job)](Sender<AttrsEvent> sender) mutable {
        // The sender is filled in only here, as the job registry passes it in when it calls this
        // function.
        job.sender = std::move(sender);
        attrs_job(std::move(job));
      },
      &screen.jobs());
}

// Handles keys in layers: a running job takes only the close keys, then closing, then the keys
// with a fixed meaning, and last typed characters.
bool attrs_dialog_key(App& app, modal::Attrs& screen, const KeyChord& key, std::optional<Action> action) {
  using K = ChordKey::Kind;
  AttrsDialog& d = screen.dialog;
  const K kind = key.key.kind;
  const bool close_key = kind == K::Esc || action == Action::Quit;
  if (d.job) {
    if (close_key) d.job->stop.request();
    return false;
  }
  if (close_key) return true;
  const bool on_text = d.focus <= 1;
  // Null exactly when on_text is false, so each use of field below has to stay behind that test.
  std::string* field = d.focus == 0 ? &d.mode : d.focus == 1 ? &d.date : nullptr;
  switch (kind) {
    case K::Enter:
      start_attrs_job(app, screen, d.plan && d.plan->total > 0);
      return false;
    case K::Tab:
      // Adding 3 modulo 4 is one step back: from 0 to 3, from 2 to 1.
      d.focus = key.shift ? (d.focus + 3) % 4 : (d.focus + 1) % 4;
      return false;
    case K::Backspace:
      if (on_text) {
        pop_last_character(*field);
        // The plan was worked out from the old text, so it is dropped and the next Enter plans
        // again.
        d.plan.reset();
      }
      return false;
    case K::PageUp:
    case K::Up:
    case K::PageDown:
    case K::Down:
      scroll_list_key(kind, d.scroll, plan_lines(d));
      return false;
    default: break;
  }
  if (kind != K::Char) return false;
  // Space toggles only on the boxes; in a text field it goes on to the end and is typed like other
  // characters.
  if (key.key.code == U' ' && !key.ctrl && !key.alt && !on_text) {
    if (d.focus == 2) d.access_too = !d.access_too;
    if (d.focus == 3) d.recursive = !d.recursive;
    d.plan.reset();
    return false;
  }
  if (key.ctrl && !key.alt && (key.key.code == U'u' || key.key.code == U'U')) {
    if (on_text) {
      field->clear();
      d.plan.reset();
    }
    return false;
  }
  // A character typed while a box has the focus is ignored, and the plan stays.
  if (auto ch = typed_character(key); ch && on_text) {
    append_utf8(*field, *ch);
    d.plan.reset();
  }
  return false;
}

namespace modal {

KeyAnswer Attrs::key(App& app, const KeyChord& key) {
  return attrs_dialog_key(app, *this, key, action_of_key(app, key)) ? KeyAnswer::Leave : KeyAnswer::Stay;
}

KeyAnswer Attrs::close(App& app) {
  // The same rule as for the close keys, needed again because this way of closing does not pass
  // through attrs_dialog_key.
  if (dialog.job) {
    dialog.job->stop.request();
    return KeyAnswer::Stay;
  }
  return KeyAnswer::Leave;
}

std::optional<term::Position> Attrs::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  // Works in a const method because dialog is mutable: the drawing has to store the corrected
  // scroll.
  draw_attrs_dialog(buffer, area, app.looks().theme, dialog);
  return std::nullopt;
}

}  // namespace modal

}  // namespace quendral
