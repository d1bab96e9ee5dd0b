#pragma once
// Where an outside tool run for a job keeps its temporary files: a folder
// of the run's own work folder, so that they go with it. A tool killed on a
// stop cannot clear up after itself, and what it left in the system's
// temporary folder would stay there; inside the work folder it is removed
// with the folder, and after a run that was cut short itself, by the next
// start's clearing of the work folders of ended runs.

#include <filesystem>

#include "core/base/result.h"
#include "core/platform/process_command.h"

namespace quendral {

// Makes `folder` (the owner's only) and points the command's TMPDIR, TEMP
// and TMP at it, passed on to a program run on the host from a sandbox. The
// caller removes the folder once the tool has ended.
Status keep_tool_temp_files_in(ProcessCommand& command, const std::filesystem::path& folder);

}  // namespace quendral
