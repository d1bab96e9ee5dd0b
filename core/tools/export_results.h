#pragma once
// Where an export works and how its results reach the user's folder: a
// private work folder per input in the cache, and the placing of what the
// tool made beside the input under free names. A result is written whole
// into an unnamed file (or a hidden one) in the target folder first and
// only then linked under its name, a link that never replaces: a crash
// leaves no half-written result, and no file that exists is ever written
// over. An input's results are placed all together or not at all.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/tools/export_names.h"

namespace quendral {

// A file the tool made in the work folder, with the page it shows (none:
// the whole input).
struct MadeFile {
  std::filesystem::path path;
  std::optional<std::string> page;
};

// The largest result accepted.
inline constexpr std::uint64_t kExportResultCap = 536870912;

// A fresh, empty folder (mode 0700) in (cache)/quendral/export, named by
// the process and a counter; entries there older than a day are removed
// first. "err.no_cache_folder" without a cache folder.
Result<std::filesystem::path> export_work_folder();
// The next value of the process's counter of work folders and containers.
std::uint64_t next_export_number();

// Removes the folder with everything in it; errors are ignored.
void remove_tree_quietly(const std::filesystem::path& folder);

// Whether a result can be written beside `input`: a file created under its
// name and removed again. The error names that path.
Status probe_export_target(const std::filesystem::path& input, ExportOp op);

// Each made file accepted (one of its own, 1 byte to 512 MiB) and placed
// under export_output_path; the placed paths in order. On the first failure
// the ones placed already are removed; a stop on the way is one such
// failure ("export.stopped").
Result<std::vector<std::filesystem::path>> place_export_results(const std::filesystem::path& input, ExportOp op,
                                                                const std::vector<MadeFile>& made,
                                                                const StopFlag& stop);

}  // namespace quendral
