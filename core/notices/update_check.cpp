/*
 * Runs one pass of the update check on state the caller keeps in UpdateCheck. The stored state is
 * read first, a fetch may refresh it, and the version to announce is then judged from the state,
 * so an earlier answer can be announced without a new request.
 */
#include "core/notices/update_check.h"


#include "core/platform/app_state.h"
#include "core/platform/state_file.h"
#include "core/platform/version.h"

namespace quendral {

namespace {

constexpr std::int64_t kDay = 86'400;

AppState read_state(const UpdateCheck& check) {
  return check.state_path ? load_app_state(*check.state_path) : default_app_state();
}

}  // namespace

std::optional<std::string> run_update_check_cycle(UpdateCheck& check) {
  AppState state = read_state(check);
  const std::int64_t now = check.now_seconds();
  bool ask = !check.checked_this_run;
  if (!ask && now > 0) {
    const auto stored = static_cast<std::int64_t>(state.update_checked);
    // A stored time ahead of the clock counts as now, an age of 0. Stored 100000 and now 186400
    // give 86400, which is due.
    ask = now - (stored > now ? now : stored) >= kDay;
  }
  if (ask && check.fetch) {
    auto answer = check.fetch(check.endpoint);
    std::optional<std::string> tag = answer ? release_tag(answer.value().status, answer.value().body) : std::nullopt;
    if (tag) {
      std::lock_guard hold(state_change_lock());
      // Read again under the lock, since the state may have changed during the fetch.
      state = read_state(check);
      state.latest_version = *tag;
      state.update_checked = now > 0 ? static_cast<std::uint64_t>(now) : 0;
      if (check.state_path) (void)save_app_state(state, *check.state_path);
      check.checked_this_run = true;
    }
  }
  const auto running = parse_version(kProgramVersion);
  const auto latest = parse_version(state.latest_version);
  if (!running || !latest || !(*latest > *running) || state.latest_version == check.last_sent) return std::nullopt;
  check.last_sent = state.latest_version;
  return state.latest_version;
}

std::string release_endpoint() { return "https://api.github.com/repos/quendral/quendral/releases/latest"; }

}  // namespace quendral
