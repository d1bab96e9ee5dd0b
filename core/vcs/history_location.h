#pragma once
// A path into a repository's read-only places, split into its parts: the
// folder or file whose history, branches or worktrees are meant, the place,
// the scope of a history, the commit and the path inside that commit. Paths
// are split by parse_history_location (core/history/history_paths.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::vcs {

enum class HistoryPlace : std::uint8_t {
  History = 0,    // "@history"
  Branches = 1,   // "@branches"
  Worktrees = 2,  // "@worktrees"
};

enum class HistoryScope : std::uint8_t {
  Branch = 0,    // the checked-out branch
  All = 1,       // "@all"
  Upstream = 2,  // "@upstream"
};

// "Branch", "All" or "Upstream".
std::string_view history_scope_name(HistoryScope scope);

struct HistoryLocation {
  std::filesystem::path base;      // the components in front of the place word
  std::filesystem::path repo_dir;  // `base` when a folder, else its folder
  std::string inner;               // after the commit, "/"-joined; empty without a commit
  std::optional<std::string> commit;
  HistoryPlace place = HistoryPlace::History;
  HistoryScope scope = HistoryScope::Branch;
  bool operator==(const HistoryLocation&) const = default;
};

}  // namespace quendral::vcs
