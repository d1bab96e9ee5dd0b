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
#include "core/fs/file_op_kind.h"

namespace quendral {

struct App;

// The core kind of a file job (a rename is a move).
FileOpKind core_kind(FileJobKind kind);

// The job pump's step for the file-operation slot. Never blocks.
void job_results(App& app);

// The running job's progress text with "Esc stops", or "Stopping…" once a
// stop was asked; the progress text alone for a job that cannot be stopped.
std::string stop_hint_text(const JobSlot<FileOpEvent, FileJobInfo>& slot);

// The label menus show for an action: "Undo: {what}" for undo with a non-empty list.
std::string action_menu_label(const App& app, Action action);

// Frees every job slot whose channel closed without a final event, with
// "{what}: stopped before it was done", so that no slot stays busy for good.
// The file-operation slot is served by job_results. True when one was freed.
bool release_closed_job_slots(App& app);

}  // namespace quendral
