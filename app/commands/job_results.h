#pragma once
// What the file-operation slot's job reports, turned into the status line,
// the undo list, the details dialog or a password prompt; and the closing
// of any job slot whose job ended without its final event.

#include <deque>
#include <string>
#include <utility>

#include "app/jobs/file_op_events.h"
#include "app/shell/job_events.h"
#include "app/shell/job_info.h"
#include "app/shell/job_slot.h"
#include "app/shell/undo_entry.h"
#include "core/config/action.h"

namespace quendral {

struct App;

inline constexpr std::size_t kUndoListLimit = 20;

// The job pump's step for the file-operation slot. Never blocks.
void job_results(App& app);

// The running job's progress text with "Esc stops", or "Stopping…" once a
// stop was asked; the progress text alone for a job that cannot be stopped.
std::string stop_hint_text(const JobSlot<FileOpEvent, FileJobInfo>& slot);

// Whether an undo entry records nothing to take back.
template <class Entry>
bool undo_entry_is_empty(const Entry& entry) {
  if constexpr (requires { entry.items.empty(); entry.extra_folders.empty(); })
    return entry.items.empty() && entry.extra_folders.empty();
  else
    return false;
}

// Appends the entry (an empty one is dropped); past 20 entries the oldest goes.
template <class Entry>
void push_undo_entry(std::deque<Entry>& list, Entry entry) {
  if (undo_entry_is_empty(entry)) return;
  while (list.size() >= kUndoListLimit) list.pop_front();
  list.push_back(std::move(entry));
}

// The label menus show for an action: "Undo: {what}" for undo with a non-empty list.
std::string action_menu_label(const App& app, Action action);

// Frees every job slot whose channel closed without a final event, with
// "{what}: stopped before it was done", so that no slot stays busy for good.
// The file-operation slot is served by job_results.
void release_closed_job_slots(App& app);

}  // namespace quendral
