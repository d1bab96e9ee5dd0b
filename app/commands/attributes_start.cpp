/*
 * Runs the dialog that changes permissions and dates in two stages, a plan and then its
 * application. Keys edit the fields and start a run, which works on its own thread and answers
 * over a channel; the pump takes that answer and updates the dialog or the App. While a run is
 * held in the dialog, keys can only ask it to stop. Editing a field or switch discards the plan,
 * so Enter has to plan again before it can apply.
 */
#include "app/commands/attributes_start.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/commands/dialog_keys.h"
#include "app/jobs/attributes_job.h"
#include "app/shell/app.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panel_selection.h"
#include "app/ui/attributes_dialog.h"
#include "core/config/key_display.h"
#include "core/base/utf8.h"
#include "core/fs/undo_list.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// stat follows links, so a link to a folder counts as a folder.
bool on_disk(const fs::path& folder) {
  if (folder.empty() || is_virtual_place(folder)) return false;
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Steps back over UTF-8 continuation bytes to the lead byte, so a two-byte letter such as é goes
// as a whole.
void drop_last_char(std::string& text) {
  if (text.empty()) return;
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

// One line for each item kept and each left out, plus one more when the plan holds fewer items
// than its total: 100 items of 250 with 3 left out make 104.
std::size_t plan_lines(const AttrsDialog& d) {
  if (!d.plan) return 0;
  std::size_t n = d.plan->items.size() + d.plan->left_out.size();
  if (d.plan->items.size() < d.plan->total) ++n;
  return n;
}

}  // namespace

void start_attributes(App& app) {
  const Panel& panel = app.active_panel();
  if (!on_disk(panel.path)) {
    app.status_line = tr("attrs.not_here");
    return;
  }
  const std::vector<const FolderEntry*> rows = selected_rows(panel);
  if (rows.empty()) {
    app.status_line = tr("attrs.nothing_marked");
    return;
  }
  std::vector<fs::path> items;
  items.reserve(rows.size());
  for (const FolderEntry* e : rows) items.push_back(e->path());
  auto dialog = std::make_shared<AttrsDialog>();
  std::string what = items.size() == 1 ? undo_file_name_text(items[0]) : tr_plural("items", items.size());
  dialog->title = tr("attrs.title", {{"what", what}});
  // Into folders by default when every item is a folder itself, not a link
  // to one: the rows know, so a large marking is not examined again here.
  dialog->recursive =
      std::all_of(rows.begin(), rows.end(), [](const FolderEntry* e) { return e->is_dir && !e->is_link; });
  dialog->items = std::move(items);
  dialog->folder = panel.path;
  app.modal = Modal{modal::Attrs{std::move(dialog)}};
}

// Without a plan, a request to apply becomes a plan run.
void start_attrs_job(AttrsDialog& dialog, bool apply) {
  auto [sender, receiver] = make_channel<AttrsEvent>();
  AttrsJob job;
  job.sender = std::move(sender);
  if (apply && dialog.plan) {
    // The job gets its own copy of the plan last received, so what is applied is what the dialog
    // showed.
    job.run = AttrsApplyRequest{*dialog.plan};
  } else {
    job.run = AttrsPlanRequest{dialog.items, dialog.mode, dialog.date, dialog.access_too, dialog.recursive, dialog.folder};
  }
  dialog.message.reset();
  // The stop and counter handles are taken here, before the job is moved to its thread on the next
  // line.
  dialog.job = AttrsRunning{std::move(receiver), job.stop, job.counter, apply};
  start_attrs_job_thread(std::move(job));
}

bool attrs_dialog_key(AttrsDialog& d, const KeyChord& key, std::optional<Action> action) {
  using K = ChordKey::Kind;
  const K kind = key.key.kind;
  const bool close_key = kind == K::Esc || action == Action::Quit;
  if (d.job) {
    // Only asks for the stop. The dialog stays open until the run's event arrives, and a later
    // close key can then shut it.
    if (close_key) d.job->stop.request();
    return false;
  }
  if (close_key) return true;
  const bool on_text = d.focus <= 1;
  // Null when the focus is on one of the two switches, so field is used only after on_text has
  // been checked.
  std::string* field = d.focus == 0 ? &d.mode : d.focus == 1 ? &d.date : nullptr;
  switch (kind) {
    case K::Enter:
      // The first Enter plans; the next applies, provided the plan found something to change.
      start_attrs_job(d, d.plan && d.plan->total > 0);
      return false;
    case K::Tab:
      // Adding 3 modulo 4 is one step back without going below zero: from 0 it lands on 3.
      d.focus = key.shift ? (d.focus + 3) % 4 : (d.focus + 1) % 4;
      return false;
    case K::Backspace:
      if (on_text) {
        drop_last_char(*field);
        d.plan.reset();
      }
      return false;
    case K::PageUp:
    case K::Up: {
      std::size_t step = kind == K::Up ? 1 : 10;
      // The comparison comes first because the unsigned subtraction would wrap round at the top.
      d.scroll = d.scroll > step ? d.scroll - step : 0;
      return false;
    }
    case K::PageDown:
    case K::Down: {
      if (!d.plan) return false;
      std::size_t step = kind == K::Down ? 1 : 10;
      std::size_t last = plan_lines(d) == 0 ? 0 : plan_lines(d) - 1;
      d.scroll = std::min(d.scroll + step, last);
      return false;
    }
    default: break;
  }
  if (kind != K::Char) return false;
  // On a text field the space passes this test and is typed like other characters.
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
  if (auto ch = typed_character(key); ch && on_text) {
    append_utf8(*field, *ch);
    d.plan.reset();
  }
  return false;
}

// Takes at most one event per call and returns at once when none is waiting.
bool pump_attrs_dialog(App& app) {
  if (!app.modal || !app.modal->is<modal::Attrs>()) return false;
  // A copy of the pointer, which keeps the dialog alive when the finished apply resets the modal
  // below.
  std::shared_ptr<AttrsDialog> d = std::get<modal::Attrs>(*app.modal).dialog;
  if (!d || !d->job) return false;
  AttrsEvent event;
  RecvStatus got = d->job->receiver.try_recv(event);
  if (got == RecvStatus::Empty) return false;
  // Cleared whatever the event was, so the dialog takes keys again after a failure too.
  d->job.reset();
  // The sender went away without sending an event.
  if (got == RecvStatus::Closed) {
    d->message = tr("attrs.failed");
    return true;
  }
  if (auto* failed = std::get_if<attrs_event::Failed>(&event)) {
    d->message = failed->text;
  } else if (auto* plan = std::get_if<attrs_event::Plan>(&event)) {
    d->plan = std::move(plan->plan);
    d->scroll = 0;
    if (d->plan->total == 0) d->message = tr("attrs.none");
  } else if (auto* done = std::get_if<attrs_event::Done>(&event)) {
    app.modal.reset();
    // Noted before the entry is moved into the undo list; the undo hint is shown only when the
    // entry has items.
    const bool keeps = !done->entry.items.empty();
    push_undo_entry(app.undo_list, std::move(done->entry));
    std::string text = tr_plural("attrs.done", done->changed);
    if (keeps) {
      text += " · " + tr("undo.hint", {{"key", display_key_of_action(app.config.keys, Action::Undo).value_or("")}});
    }
    app.status_line = std::move(text);
    // The modal was emptied above, so the collected lines can be shown in a message of their own,
    // in the dialog's place.
    if (!done->lines.empty()) {
      std::string details;
      for (const std::string& line : done->lines) details += (details.empty() ? "" : "\n") + line;
      app.modal = Modal{modal::Message{tr("attrs.failed"), std::move(details)}};
    }
  }
  return true;
}

}  // namespace quendral
