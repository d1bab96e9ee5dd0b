#include "app/shell/job_pump.h"

#include <unistd.h>

#include <string>

#include "app/jobs/jobs.h"
#include "app/shell/app.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/term/terminal.h"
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

}  // namespace

std::chrono::steady_clock::time_point upkeep_due(const Session& session) { return session.last_upkeep + kUpkeepEvery; }

bool pump_job_results(App& app, std::uint8_t& last_helper_state, const PumpClock& clock) {
  (void)last_helper_state;
  bool active = app.jobs().pump(app);
  if (open_pending_dialog(app.screens().modal, app.screens().pending)) active = true;

  const Clock::time_point now = clock.now();
  Session& session = app.session();
  // The title goes out with the first frame, so an idle program writes nothing.
  if (!session.window_title) write_window_title(session);
  if (now < session.last_upkeep || now - session.last_upkeep < kUpkeepEvery) return active;
  session.last_upkeep = now;
  write_window_title(session);
  return active;
}

}  // namespace quendral
