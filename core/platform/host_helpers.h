#pragma once
// What runs inside a Flatpak sandbox or as an AppImage needs of the host: a
// command that runs a program on the host, and the program's own path as
// the user knows it. (host_path_of, in host_command.h, maps a path seen
// under "/run/host" to the host's.)

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/platform/process_command.h"

namespace quendral {

// "flatpak-spawn --host --watch-bus PROGRAM", for the caller's arguments.
ProcessCommand flatpak_host_command(const std::string& program);

// APPIMAGE when it is set (the AppImage file, not the executable inside its
// mounted image); otherwise the running executable's path as the kernel
// reports it.
Result<std::filesystem::path> appimage_path();

// The AppImage file the program runs from: APPIMAGE when it is set and not
// empty; none when the program does not run as an AppImage.
std::optional<std::filesystem::path> running_appimage();

}  // namespace quendral
