#pragma once
// F3 on a file of a commit: the file is read at that commit into the peek
// folder on a job, then the viewer opens the copy; a file too large to look
// at, or an error, is said on the status line.

#include <filesystem>

namespace quendral {

struct App;

// False when `path` lies in no repository place, so the viewer's other
// kinds are asked.
bool view_history_file(App& app, const std::filesystem::path& path);

}  // namespace quendral
