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
#include "core/notices/notices.h"

namespace quendral {

// Most repositories kept in `recent_repos`.
inline constexpr std::size_t kRecentRepos = 12;

// Records the running version (once) and `repo_roots` (newest first, at most
// kRecentRepos) in state.json, and picks the first notice not dismissed yet,
// marking it dismissed. Without a state file the notices still run on the
// defaults. `helper` is what the program last heard of its search helper
// (empty while it has not).
std::optional<Message> keep_state_and_pick_notice(const Config& config,
                                                  const std::vector<std::filesystem::path>& repo_roots,
                                                  const NoticeSearchStatus& helper = {});

}  // namespace quendral
