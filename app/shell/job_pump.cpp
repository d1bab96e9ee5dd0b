#include "app/shell/job_pump.h"

#include <unistd.h>

#include <string>

#include "app/shell/image_check_job.h"
#include "app/shell/jobs.h"
#include "app/shell/panel_info_jobs.h"
#include "app/shell/selection_count_job.h"
#include "app/shell/state_upkeep_job.h"
#include "app/shell/worker_job.h"
#include "app/shell/app.h"
#include "app/shell/hints.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/shell/waiting_words.h"
#include "app/term/terminal.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/version.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kUpkeepEvery{5};

// Writes the window title when its text differs from the one written
// last (the language may have changed); an idle program writes nothing.
void write_window_title(Session& session) {
  std::string title = tr("title.window", {{"version", std::string(kProgramVersion)}});
  if (session.window_title == title) return;
  std::string bytes = "\x1b]0;" + title + "\x07";
  (void)term::write_all(STDOUT_FILENO, bytes);
  session.window_title = std::move(title);
}

// The hint line: worked out again after input or a listing, when nothing
// else stands on the bottom rows and the facts of the active panel changed.
void update_hint_line(App& app) {
  InputLine& input = app.input();
  const Config& config = app.looks().config;
  if (!config.hints) {
    input.hint_line.reset();
    return;
  }
  if (app.screens().modal || input.status_line || input.quick_search || !input.command_line.empty() ||
      !input.hint_dirty)
    return;
  input.hint_dirty = false;
  // A large selection is counted by a job, whose arrival has this worked
  // out again.
  std::optional<SelectionFacts> counted = selection_facts_now(
      app, app.panels().active_panel(),
      [&](const std::filesystem::path& archive) { return archive_read_only_now(app, archive); });
  if (!counted) return;
  SelectionFacts& facts = *counted;
  facts.whisper = config.search.whisper;
  Session& session = app.session();
  if (session.last_hint_facts == facts) return;
  std::optional<ShownHint> previous;
  if (input.hint_line && session.last_hint_facts) previous = ShownHint{session.hint_name, *session.last_hint_facts};
  std::optional<Hint> hint = choose_and_record_hint(facts, config.hints, config.keys, app.looks().actions, previous);
  if (hint) {
    input.hint_line = std::move(hint->text);
    session.hint_name = hint->name;
  } else {
    input.hint_line.reset();
    session.hint_name = {};
  }
  session.last_hint_facts = facts;
}

}  // namespace

std::chrono::steady_clock::time_point upkeep_due(const Session& session) { return session.last_upkeep + kUpkeepEvery; }

bool pump_job_results(App& app, std::uint8_t& last_helper_state, const PumpClock& clock, const PumpSteps& steps) {
  (void)last_helper_state;
  auto step = [&](std::string_view what) {
    if (steps) steps(what);
  };
  bool active = app.jobs().pump(app);
  step("jobs");
  if (show_waiting_job_words(app)) active = true;
  if (open_pending_dialog(app.screens().modal, app.screens().pending)) active = true;
  if (return_set_aside_screen(app)) active = true;
  step("dialogs");
  // The hint is worked out again only after input or a listing, each of
  // which has the frame drawn anyway: it adds no frame of its own.
  update_hint_line(app);
  // Counts of hints shown (here, or by a command's one-off hint) go to
  // state.json on a job of their own.
  if (hint_counts_waiting())
    start_worker(app.jobs(),
                 std::make_unique<WorkerJob>(std::string(),
                                             JobTraits{.awaited_at_end = true}),
                 write_hint_counts);
  step("hint line");
  pump_status_line_targets(app);
  step("status-line facts");

  const Clock::time_point now = clock.now();
  Session& session = app.session();
  // The title goes out with the first frame, so an idle program writes nothing.
  if (!session.window_title) write_window_title(session);
  if (now < session.last_upkeep || now - session.last_upkeep < kUpkeepEvery) return active;
  session.last_upkeep = now;
  write_window_title(session);
  const std::optional<std::string> status_before = app.input().status_line;
  show_waiting_notice(app);
  if (app.input().status_line != status_before) active = true;
  start_state_upkeep(app);
  step("upkeep");
  return active;
}

}  // namespace quendral
