#pragma once
// Making one folder like another, planned: whether two folders may be made
// alike at all, and the complete list of copies, replacements and
// deletions worked out through pinned folders before anything changes,
// with the identities the run checks again.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/fs/entry_identity.h"
#include "core/fs/walk_limits.h"

namespace quendral {

// A path below both roots, one raw name per component.
using SyncPath = std::vector<std::string>;

enum class SyncAction : std::uint8_t { Copy = 0, Replace = 1, Delete = 2 };

struct InventoryEntry {
  SyncPath path;  // below the inventoried folder
  EntryIdentity id;
};
// Everything below a folder that is replaced or deleted, depth first.
using FolderInventory = std::vector<InventoryEntry>;

struct SyncStep {
  std::optional<EntryFacts> from;  // none for a delete
  std::optional<EntryFacts> to;    // none for a copy
  std::shared_ptr<const FolderInventory> inventory;
  SyncPath path;
  SyncAction action = SyncAction::Copy;
};

// One step as the dialog lists it.
struct PlanRow {
  bool has_count = false;
  std::uint64_t count = 0;
  std::string path;  // "/"-joined, invalid UTF-8 replaced
  std::uint64_t size = 0;
  bool folder = false;
  bool older = false;  // an older file replaces a newer one
  SyncAction action = SyncAction::Copy;
};

inline constexpr std::size_t kSyncRowsShown = 2000;

using SyncCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

struct SyncPlan {
  LeftOutList left_out;
  EntryFacts from_stat, to_stat;
  std::uint64_t steps_count = 0;
  std::uint64_t copies = 0, replaces = 0, deletes = 0;
  std::uint64_t older = 0;  // the replaces where an older file goes over a newer one
  std::uint64_t bytes = 0;
  std::uint64_t extras = 0;
  std::uint64_t number = 0;
  std::vector<PlanRow> rows;
  std::filesystem::path from_root, to_root;
  std::map<SyncPath, EntryFacts> from_folders, to_folders;
  std::shared_ptr<const std::vector<SyncStep>> steps;
  std::uint32_t depth_limit = 256;
  bool compare_bytes = false;
  bool delete_extras = false;
  bool full = false;
  bool stopped = false;
  std::vector<Message> left_out_lines;  // made once when planned
};

// Why `from` cannot be made the model of `to` ("sync.not_here",
// "sync.nested"); none when they may.
std::optional<Message> check_sync_pair(const std::filesystem::path& from, const std::filesystem::path& to);

struct SyncPlanRequest {
  std::filesystem::path from, to;
  bool compare_bytes = false;
  bool delete_extras = false;
  std::uint32_t depth_limit = 256;
  std::uint64_t number = 0;
};

// The whole plan: the pair checked, both roots pinned and walked side by
// side. An error here means no plan at all (its text is the finished
// line); every problem with a single entry is left out instead.
Result<SyncPlan> make_sync_plan(const SyncPlanRequest& request, const StopFlag& stop, const SyncCounter& progress);

// Everything below the open folder `dir`, depth first, into `out`; the
// reason (with its inner path) when something in it cannot be known.
std::optional<Message> sync_folder_inventory(int dir, std::uint32_t levels, std::uint32_t limit, std::uint64_t dev,
                                             const StopFlag& stop, FolderInventory& out);

// "path: why" for each entry left out, and "{n} left out" for the ones
// not kept.
std::vector<Message> left_out_lines(const LeftOutList& left_out);

// The summary line's parts, to be joined by " · ": the older files put over
// newer ones when there are any, the counts, the extras kept, what was left
// out and whether the walk stopped early.
std::vector<Message> sync_plan_summary(const SyncPlan& plan);

// The last name of a root when it is a plain name, else the whole path.
std::string sync_root_name(const std::filesystem::path& root);

// The path joined with "/" for showing, invalid UTF-8 replaced.
std::string sync_path_text(const SyncPath& path);

}  // namespace quendral
