#pragma once
// The checksum, split and join job as the job registry keeps it, and what
// it reports turned into the progress line, the status line, a message and
// marks in the panels. Making a list, checking one, splitting and joining
// share the one kind, so that only one of them runs at a time; it writes
// files (quitting waits for it) and it can be stopped.

#include <string>

#include "app/shell/checksum_events.h"
#include "app/shell/jobs.h"
#include "core/config/action.h"

namespace quendral {

struct App;

// What the starter records about the running job.
struct SumsJobInfo {
  SumsProgress progress;  // the latest, replaced by each progress event
  std::string last_text;  // the progress line written last
  Action action = Action::MakeChecksums;  // make_checksums, verify_checksums, split_file or join_parts
  // Whose key stops the job: make_checksums or split_file (a check and a
  // join stop on the key of make_checksums, as every job of the kind does).
  Action stop_action = Action::MakeChecksums;
};

class ChecksumJob final : public ChannelJob<ChecksumEvent> {
 public:
  explicit ChecksumJob(SumsJobInfo info);

  SumsJobInfo info;

  // Puts the progress line on the status line, unless another command's
  // text stands there. True when the status line changed.
  bool show_progress(App& app);

 protected:
  void on_event(App& app, ChecksumEvent event) override;
  void on_final(App& app, ChecksumEvent event) override;
  bool on_pass(App& app) override;
};

// The key named as the one that stops the job: the action's first key the
// terminal passes on, else its first; for an action without a key, the key
// of the menu, " → " and the action's label.
std::string sums_stop_key_text(const App& app, Action action);

// "{what}: {name} ({n} of {all}), {pct} % · {key} stops", or "… · Stopping…"
// once a stop was asked.
std::string sums_progress_line(const App& app, const ChecksumJob& job);

// Marks what a check found changed or unread in the panels that show the
// list's folder, and gives the text of the report: the counts, the stop,
// the note on marks, and at most 30 lines of entries that are not OK.
std::string apply_check_report(App& app, const ListCheck& check);

}  // namespace quendral
