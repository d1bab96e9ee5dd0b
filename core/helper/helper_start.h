#pragma once
// Having a search helper started: this executable (or the AppImage that
// packs it) with --index-helper, and --stay when the session entry exists;
// in a process group of its own, input and output on the null device, its
// log lines appended to helper.log (0600). A thread of its own reaps it
// when it ends; the program never waits for it and never kills it.

#include <filesystem>
#include <optional>

#include "core/base/result.h"

namespace quendral::helper {

// APPIMAGE when set, else the running executable; none when neither is known.
std::optional<std::filesystem::path> helper_program_path();

// The starter of the client's reach: only attempt 0 starts a helper, and on
// it a session entry that names another copy of the terminal program is
// first written anew (which starts a staying helper itself). Every failure
// is swallowed.
void start_helper(unsigned attempt);

// Starts one helper from `program`; the system's error when it cannot.
Result<void> spawn_helper_process(const std::filesystem::path& program, bool stay);

}  // namespace quendral::helper
