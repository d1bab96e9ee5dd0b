#pragma once
// The virus scan as the job registry keeps it: its progress on the status
// line with the seconds and the key that stops it; at its end the panels
// mark the files found and the found-files dialog opens, or the result is
// told.

#include <filesystem>
#include <vector>

namespace quendral {

struct App;

// Starts the scan of `targets` and returns at once.
void start_virus_scan(App& app, std::vector<std::filesystem::path> targets);

// Sets the running scan's stop; false when none runs.
bool stop_running_virus_scan(App& app);

}  // namespace quendral
