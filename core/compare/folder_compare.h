#pragma once
// Two folders compared entry by entry and level by level, on a thread of
// its own: every entry gets one of six states under its path relative to
// the compared folders, with a count and a byte total per state. The panels
// read the records while the walk adds to them (one mutex guards them); the
// walk reads and never writes.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/message.h"
#include "core/base/stop.h"
#include "core/compare/folder_entry_state.h"

namespace quendral {

// Folders deeper than this below the compared ones are not compared.
inline constexpr unsigned kFolderCompareDepth = 1'024;

struct FolderStateTotal {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

struct FolderCompareResults {
  std::unordered_map<std::string, FolderEntryState> states;  // by relative path: the names' bytes, "/" between them
  std::array<FolderStateTotal, kFolderEntryStates> totals;
  bool done = false;
  bool stopped = false;   // the walk ended with its stop flag set
  bool too_deep = false;  // some pair of folders lay deeper than the walk goes
  unsigned depth_limit = kFolderCompareDepth;
  bool differs = false;   // some entry is not the same
};

// One compare, shared by both panels and its thread.
struct FolderCompare {
  FolderCompare(std::filesystem::path left, std::filesystem::path right, bool by_content)
      : left_root(std::move(left)), right_root(std::move(right)), by_content(by_content) {}

  const std::filesystem::path left_root, right_root;
  const bool by_content;  // files of equal size compared byte by byte
  unsigned depth_limit = kFolderCompareDepth;
  StopFlag stop;
  std::atomic<std::uint64_t> looked_at{0};
  mutable std::mutex lock;  // guards `results`
  FolderCompareResults results;
};

// The thread body: walks both roots and sets done (and stopped).
void folder_compare_job(FolderCompare& compare);

// The state recorded for `path` seen from `side` (0 left, 1 right): none
// outside that side's root or while not recorded.
std::optional<FolderEntryState> folder_compare_mark(const FolderCompare& compare, unsigned side,
                                                    const std::filesystem::path& path);

// The state as the panel of `side` reads it: only here, newer here … (the
// left panel's view of the state as it stands).
FolderEntryState state_seen_from(FolderEntryState state, unsigned side);

// One part per state with entries, in state order: "compare.state_count"
// {n} {state} {size}. Give them the locked results.
std::vector<Message> state_count_parts(const FolderCompareResults& results);
// The summary of a finished compare: "compare.folders_same", or the parts
// and "compare.too_deep", or "compare.different" when there are none.
std::vector<Message> compare_summary(const FolderCompareResults& results);

}  // namespace quendral
