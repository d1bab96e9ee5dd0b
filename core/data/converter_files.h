#pragma once
// The work folder of one conversion and the small file helpers its steps
// share: what a geodata, KiCad or OpenSCAD step is handed (the input and
// output folder as the tool sees them, and the runner of its programs), the
// regular files a tool left, and files written new into the work folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/owned_fd.h"
#include "core/base/result.h"
#include "core/data/gdal_facts.h"

namespace quendral {

struct ToolContext {
  std::string input;       // the input as the tool sees it
  std::string out_folder;  // the folder the tool writes to, as it sees it
  ToolRunner runner;
  std::filesystem::path work_folder;  // the same folder on this machine
};

// The regular files directly in `folder` (no links, no folders), sorted by
// their path bytes; what cannot be read is left out.
std::vector<std::filesystem::path> sorted_files_in(const std::filesystem::path& folder);

// A file made new for writing (mode 0666 less the mask) after whatever had
// the name was removed; fails when one appeared in between.
Result<OwnedFd> create_new_file(const std::filesystem::path& path);

// create_new_file, then all of `bytes`.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);

// "PATH: the system's text (os error N)".
Error path_error_text(const std::filesystem::path& path, int error);

}  // namespace quendral
