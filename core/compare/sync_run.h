#pragma once
// Making one folder like another, carried out: every step of a plan through
// pinned folders, checked against what the plan recorded. Nothing is
// overwritten or deleted in place: what a step replaces or deletes is
// renamed into one kept folder at the top of the target folder, which goes
// to the bin as a whole at the end, and the run becomes one undo entry.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/compare/sync_plan.h"
#include "core/fs/undo_entry.h"

namespace quendral {

struct SyncOutcome {
  std::vector<Message> lines;  // "path: why" for everything left as it is
  UndoEntry undo;              // with an item only when something changed
  std::optional<std::filesystem::path> kept;  // the kept folder, when the bin did not take it
  std::uint64_t copied = 0, replaced = 0, deleted = 0;
};

// Carries out `plan`. An error means the run could not start and nothing
// changed.
Result<SyncOutcome> run_sync(const SyncPlan& plan, const StopFlag& stop, const SyncCounter& progress);

// The name of the kept folder of a run started now: ".quendral-sync-",
// the local date and time, the process id and a counter of the process.
std::string next_kept_folder_name();

// The name of the entry of step `index` inside the kept folder: the index,
// "-", and the name cut to at most 200 bytes (at a character boundary when
// the name is valid UTF-8).
std::string name_in_kept_folder(std::size_t index, std::string_view name);

// Moves `path` into the bin on its own disk: the info file of it there, or
// the refusal "undo.no_trash".
Result<std::filesystem::path> move_to_bin_if_possible(const std::filesystem::path& path);

}  // namespace quendral
