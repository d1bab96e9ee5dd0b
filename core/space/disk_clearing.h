#pragma once
// Clearing the places of the disk-use list: one entry by its rules (the
// store and the name index in step with a running helper, the log emptied
// rather than deleted, images through the container runtime), everything
// that is built again on its own, and the entries a name selects.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/space/disk_use.h"

namespace quendral {

struct Config;
namespace helper {
struct HelperClient;
}

// Whether a search helper holds index.lock in the program's cache folder.
// The file is never created; a lock that could be taken is let go at once.
bool helper_is_running();

// Removes each path: a folder with everything in it, anything else (a link
// to a folder too) as a file, never following a link. A missing path is no
// error; the first other failure stops and names its path.
Status remove_paths(const std::vector<std::filesystem::path>& paths);

// Clears one entry and gives the bytes freed: its size less what its paths
// still measure. Blocks on the disk, the container runtime and the helper.
Result<std::uint64_t> clear_one_disk_entry(const DiskEntry& entry, const Config& config,
                                           helper::HelperClient& client);

struct ClearedAll {
  std::uint64_t freed = 0;
  std::vector<Message> failures;  // "label: error", one per entry that failed
};

// Clears every own entry that is rebuildable, with `with_models` every model
// not in use, with `with_outside` every outside entry; a failure is noted
// and the work goes on.
ClearedAll clear_rebuildable_entries(const std::vector<DiskEntry>& entries, bool with_models, bool with_outside,
                                     const Config& config, helper::HelperClient& client);

// "images": every image; else the first entry named exactly (also without
// "image:"); else the first model whose label matches ignoring ASCII case.
std::vector<const DiskEntry*> match_disk_clear_target(const std::vector<DiskEntry>& entries, std::string_view name);

// "{name} cleared: {size} freed.", the name cut before its first "@".
Message cleared_text(std::string_view name, std::uint64_t freed);

// The name by which the entry is cleared: its key without leading "image:".
std::string disk_entry_name(const DiskEntry& entry);

}  // namespace quendral
