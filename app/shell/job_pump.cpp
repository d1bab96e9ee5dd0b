#include "app/shell/job_pump.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/jobs/jobs.h"
#include "app/shell/app.h"
#include "app/shell/hints.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/term/terminal.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/notices/notices.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"
#include "core/platform/version.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kUpkeepEvery{5};
constexpr std::size_t kRecentRepos = 12;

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
  SelectionFacts facts = selection_facts(app.panels().active_panel());
  facts.whisper = config.search.whisper;
  Session& session = app.session();
  if (session.last_hint_facts == facts) return;
  std::optional<ShownHint> previous;
  if (input.hint_line && session.last_hint_facts) previous = ShownHint{session.hint_name, *session.last_hint_facts};
  std::optional<Hint> hint = choose_and_record_hint(facts, config.hints, config.keys, previous);
  if (hint) {
    input.hint_line = std::move(hint->text);
    session.hint_name = hint->name;
  } else {
    input.hint_line.reset();
    session.hint_name = {};
  }
  session.last_hint_facts = facts;
}

// Records the running version and the panels' repositories in state.json,
// and shows one notice, while nothing else stands on the status line or in
// front of the panels. The search helper's status would keep notices back
// while it builds its index; until the program talks to the helper there is
// none, and the notices run on an empty status.
void keep_state_and_notices(App& app) {
  if (app.input().status_line || app.screens().modal) return;
  const std::optional<std::filesystem::path> path = state_file_path();
  AppState state = path ? load_app_state(*path) : default_app_state();
  bool changed = !path;
  if (!path || state.seen_version.empty()) {
    changed = changed || state.seen_version != kProgramVersion;
    state.seen_version = std::string(kProgramVersion);
  }
  for (unsigned side = 0; side < 2; ++side) {
    const Panel& panel = app.panels().side[side];
    if (!panel.vcs) continue;
    const std::filesystem::path& root = panel.vcs->root;
    if (!state.recent_repos.empty() && state.recent_repos.front() == root) continue;
    std::erase(state.recent_repos, root);
    state.recent_repos.insert(state.recent_repos.begin(), root);
    if (state.recent_repos.size() > kRecentRepos) state.recent_repos.resize(kRecentRepos);
    changed = true;
  }
  std::vector<Notice> notices = collect_notices(app.looks().config, NoticeSearchStatus{}, state, current_notice_probes());
  if (!notices.empty()) {
    app.input().status_line = render(notices.front().text);
    dismiss_notice(state, notices.front().id);
    changed = true;
  }
  if (changed && path) (void)save_app_state(state, *path);
}

}  // namespace

std::chrono::steady_clock::time_point upkeep_due(const Session& session) { return session.last_upkeep + kUpkeepEvery; }

bool pump_job_results(App& app, std::uint8_t& last_helper_state, const PumpClock& clock) {
  (void)last_helper_state;
  bool active = app.jobs().pump(app);
  if (open_pending_dialog(app.screens().modal, app.screens().pending)) active = true;
  // The hint is worked out again only after input or a listing, each of
  // which has the frame drawn anyway: it adds no frame of its own.
  update_hint_line(app);

  const Clock::time_point now = clock.now();
  Session& session = app.session();
  // The title goes out with the first frame, so an idle program writes nothing.
  if (!session.window_title) write_window_title(session);
  if (now < session.last_upkeep || now - session.last_upkeep < kUpkeepEvery) return active;
  session.last_upkeep = now;
  write_window_title(session);
  const std::optional<std::string> status_before = app.input().status_line;
  keep_state_and_notices(app);
  if (app.input().status_line != status_before) active = true;
  return active;
}

}  // namespace quendral
