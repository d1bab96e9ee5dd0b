#pragma once
// The words a job's end puts on the status line while a screen that keeps
// the front stands there (the Settings screen, the go-to wait). That screen
// hides the status line, and the key that closes it clears the line, so
// the words wait beside the pending dialogs and show once it has closed.

#include <optional>
#include <string>

namespace quendral {

struct App;

// After a job's end: when a screen that keeps the front stands in the slot
// and the status line holds words other than `before` (what it held as the
// job ended), they leave the status line and wait; newer words replace
// older ones.
void hold_job_end_words(App& app, const std::optional<std::string>& before);

// When the slot is empty, puts the waiting words on the status line, unless
// something newer stands there already. True when they were shown.
bool show_waiting_job_words(App& app);

}  // namespace quendral
