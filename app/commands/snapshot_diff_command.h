#pragma once
// Opening a file inside a ZFS snapshot shows how it differs from the file
// now: a job runs the comparison, then the viewer shows the difference or
// the status line says nothing changed.

#include <filesystem>

namespace quendral {

struct App;

void snapshot_diff_command(App& app, const std::filesystem::path& file);

}  // namespace quendral
