#pragma once
// The five-second upkeep of state.json: the running version, the
// repositories the panels show, and the one notice to show next. It reads
// and writes the state file and looks for programs on PATH, so it runs on a
// job's thread, never on the run loop.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/base/message.h"
#include "core/config/config.h"

namespace quendral {

// Most repositories kept in `recent_repos`.
inline constexpr std::size_t kRecentRepos = 12;

// Records the running version (once) and `repo_roots` (newest first, at most
// kRecentRepos) in state.json, and picks the first notice not dismissed yet,
// marking it dismissed. Without a state file the notices still run on the
// defaults. The search helper's status would keep notices back while it
// builds its index; until the program talks to the helper they run on an
// empty status.
std::optional<Message> keep_state_and_pick_notice(const Config& config,
                                                  const std::vector<std::filesystem::path>& repo_roots);

}  // namespace quendral
