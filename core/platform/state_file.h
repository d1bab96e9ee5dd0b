#pragma once
// `state.json` on disk: loading with recovery from a damaged file, saving
// through an atomic private write, and the small read-change-write helpers.
// There is no lock: every change is a fresh load, a change and a save, and
// the last save wins.

#include <filesystem>
#include <mutex>
#include <string_view>

#include "core/base/result.h"
#include "core/platform/app_state.h"

namespace quendral {

// Never fails. A missing file gives the default state; a file that exists
// but cannot be read gives the default state marked unreadable; a file that
// does not parse is moved aside (see `move_damaged_state_aside`) and the
// default state is returned.
AppState load_app_state(const std::filesystem::path& path);

// Writes the state to `path` atomically (file 0600, folder 0700). Refuses an
// unreadable-marked state with "state.not_saved_over" {path}, caused by a
// permission-denied error, and writes nothing.
Status save_app_state(const AppState& state, const std::filesystem::path& path);

// Moves a damaged state file to a name that nothing holds yet:
// "state.json.bad", else "state.json.<unix seconds>.bad", else
// "state.json.<unix seconds>-<n>.bad". An existing file is never replaced.
// Gives the new name, or none when the file could not be moved.
std::optional<std::filesystem::path> move_damaged_state_aside(const std::filesystem::path& path,
                                                               long long now_seconds);

// The state at `state_file_path`, or the default state without a data folder.
AppState read_app_state();
// Saves at `state_file_path`; fails with "state.no_data_directory" without one.
Status write_app_state(const AppState& state);

// Held across every load, change and save of `state.json` in this program,
// so that two of its threads (the five-second upkeep, the update check, a
// hint shown on the run loop) never save over each other's change. Between
// programs the last save still wins. Nothing is read or written while
// another lock is taken under it.
std::mutex& state_change_lock();

// Records that a container image was used now. Nothing is reported.
void note_image_used(std::string_view image);

}  // namespace quendral
