#pragma once
// The walk of the folders whose files are read for their text: it finds the
// regular files that are new or changed since the search store last saw
// them, measures the folders it does not enter and what a folder holds that
// gets no row (links, pipes, sockets, what lies under names that are not
// UTF-8), and notes repositories and files dated ahead of the clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// A folder the walk measured rather than entered, or the row of what a
// folder holds that gets no row of its own (rowless_entries_row).
struct SkippedFolder {
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool operator==(const SkippedFolder&) const = default;
};

// The store keeps rows of regular files, named by UTF-8 text, yet a
// folder's size counts everything in it that is not a folder, each by its
// own size (measure_folder). What a folder holds that gets no row of its
// own, then, is one row among the skipped folders, named by the folder's
// path followed by "//": its links (not followed), pipes, sockets and
// devices, and everything under its names that are not UTF-8 (a folder so
// named measured whole). No path the store keeps has a doubled separator,
// and the row lies below the folder and every folder above it, whose sizes
// count it.
std::string rowless_entries_row(std::string_view folder);

// What `folder` holds that gets no row, counted again (after a change the
// watch reported among such entries): its row, 0 bytes in 0 files when it
// holds none or cannot be listed. None when `stop` was set.
std::optional<SkippedFolder> count_rowless_entries(const std::string& folder, const StopFlag& stop);

// The folder whose row of entries that get no row counts `path` for a name
// that is not UTF-8: the path up to its first component that is not UTF-8;
// none when every component is.
std::optional<std::string_view> folder_above_name_not_utf8(std::string_view path);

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
// mark differ; every known file met gets its `seen` set. Skipped folders and
// folders named by bytes that are not UTF-8 are measured on a pool of one
// thread, never entered; each folder holding entries that get no row adds
// its row of them to `skipped`. Links are never followed. None when `stop`
// was set.
std::optional<ScanResult> scan_folders(const std::vector<std::string>& start, const SearchConfig& config,
                                       KnownFiles& known, const StopFlag& stop);

}  // namespace quendral
