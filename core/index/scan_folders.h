#pragma once
// The walk of the folders whose files are read for their text: it finds the
// regular files that are new or changed since the search store last saw
// them, measures the folders it does not enter, and notes repositories and
// files dated ahead of the clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/stop.h"
#include "core/config/search_config.h"
#include "core/index/known_file.h"

namespace quendral {

struct FoundFile {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // whole seconds since the epoch; 0 before it
  bool cloud = false;         // never set by the scan
  bool operator==(const FoundFile&) const = default;
};

struct SkippedFolder {
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool operator==(const SkippedFolder&) const = default;
};

struct DatedAheadFile {
  std::string path;
  std::int64_t modified = 0;
  bool operator==(const DatedAheadFile&) const = default;
};

// Each list in the order the walk met its items.
struct ScanResult {
  std::vector<FoundFile> changed;
  std::vector<SkippedFolder> skipped;
  std::vector<std::string> repositories;
  std::vector<DatedAheadFile> dated_ahead;
};

// Walks `start` and everything below that the folder rules let in. A file
// is changed when `known` lacks it (or is empty) or its size, time or cloud
// mark differ; every known file met gets its `seen` set. Skipped folders are
// measured on a pool of one thread. Links are never followed. None when
// `stop` was set.
std::optional<ScanResult> scan_folders(const std::vector<std::string>& start, const SearchConfig& config,
                                       KnownFiles& known, const StopFlag& stop);

}  // namespace quendral
