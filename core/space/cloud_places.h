#pragma once
// Cloud-synchronised folders and cloud or network mounts: FUSE and davfs
// mounts, gvfs mounts, the Nextcloud and ownCloud clients' folders and
// Dropbox's. Only what lies on the machine is read; no service is asked.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/mount_table.h"
#include "core/space/cloud_labels.h"
#include "core/space/machine_place.h"

namespace quendral {

// Where the search reads the mounts; the kernel's table unless a test says.
struct CloudSources {
  std::filesystem::path mount_table = history::kKernelMountTable;
};

// The search on a detached thread of its own, waited for at most 300 ms;
// none when it gave no answer in time. Every call starts a new search.
std::optional<std::vector<MachinePlace>> find_cloud_places(CloudSources sources = {});

// The search itself: candidates of the five sources, those whose folder
// exists, the first for each folder, sorted by name.
std::vector<MachinePlace> collect_cloud_places(const CloudSources& sources = {});

}  // namespace quendral
