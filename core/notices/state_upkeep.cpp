/*
 * Brings the stored state up to date in one pass: load, change in memory, pick a notice, and save
 * if something changed. The state lock is held from the load to the save, so a change made by
 * another holder of the lock is not overwritten.
 */
#include "core/notices/state_upkeep.h"

#include <algorithm>

#include "core/notices/notices.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"
#include "core/platform/version.h"

namespace quendral {

std::optional<Message> keep_state_and_pick_notice(const Config& config,
                                                  const std::vector<std::filesystem::path>& repo_roots,
                                                  const NoticeSearchStatus& helper) {
  const std::optional<std::filesystem::path> path = state_file_path();
  std::lock_guard hold(state_change_lock());
  AppState state = path ? load_app_state(*path) : default_app_state();
  bool changed = false;
  if (state.seen_version.empty()) {
    state.seen_version = std::string(kProgramVersion);
    changed = true;
  }
  for (const std::filesystem::path& root : repo_roots) {
    // A root already in front leaves `changed` alone, which spares a write of the file.
    if (!state.recent_repos.empty() && state.recent_repos.front() == root) continue;
    std::erase(state.recent_repos, root);
    // With [A, B] stored, the root B gives [B, A]; the last root ends up in front.
    state.recent_repos.insert(state.recent_repos.begin(), root);
    if (state.recent_repos.size() > kRecentRepos) state.recent_repos.resize(kRecentRepos);
    changed = true;
  }
  std::optional<Message> shown;
  std::vector<Notice> notices = collect_notices(config, helper, state, current_notice_probes());
  if (!notices.empty()) {
    shown = notices.front().text;
    dismiss_notice(state, notices.front().id);
    changed = true;
  }
  // The notice is returned even when this save fails.
  if (changed && path) (void)save_app_state(state, *path);
  return shown;
}

}  // namespace quendral
