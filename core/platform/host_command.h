#pragma once
// Builders of every child process the program starts. They decide in one
// place: a host program seen below "/run/host" from inside a Flatpak sandbox
// runs on the host through flatpak-spawn; children of an AppImage get their
// path variables back without the AppImage's folder; heavy tools run at the
// lowest priority through "nice -n 19".

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/process_command.h"

namespace quendral {

using EnvSnapshot = std::vector<std::pair<std::string, std::string>>;

// What the builders look at, read afresh by current() at every call.
struct HostFacts {
  bool in_flatpak = false;
  std::optional<std::string> appdir;  // APPDIR, nothing when unset
  EnvSnapshot environment;            // the whole environment, in its order

  static HostFacts current();
};

// A command for `program`: through "flatpak-spawn --host --watch-bus" for a
// host program inside the sandbox, otherwise the program itself, with the
// AppImage clean-up applied when APPDIR names a folder.
ProcessCommand host_command(const std::string& program);
ProcessCommand host_command(const std::string& program, const HostFacts& facts);

// Takes APPDIR's entries out of every variable of `snapshot` whose value holds
// it (a variable left with no entry is removed), then removes APPDIR,
// APPIMAGE, ARGV0, GDK_BACKEND and GTK_THEME. An APPDIR that is empty,
// relative or the root folder names no AppImage folder: the path variables are
// then left alone and only the five variables are removed.
void adjust_child_env(ProcessCommand& command, const std::string& appdir, const EnvSnapshot& snapshot);

// `program` under "nice -n 19" when a nice is found (the host's own inside the
// sandbox); the caller appends the tool's arguments.
ProcessCommand low_priority_command(const std::string& program);
// The same with the facts and the local nice (find_program("nice")) given.
ProcessCommand low_priority_command(const std::string& program, const HostFacts& facts,
                                    const std::optional<std::string>& local_nice);

// For a flatpak-spawn command: the variables the command sets, passed on to
// the host program as --env=NAME=VALUE options (removals cannot be passed).
// Stream choices and process group are not carried over. Any other command is
// returned as it is.
ProcessCommand forward_env_to_host(const ProcessCommand& command);

// The path on the host of a program seen below "/run/host" ("/run/host/usr/bin/git"
// gives "/usr/bin/git"), or nothing when it does not lie below that folder
// (compared by whole path components) or the program runs outside a Flatpak
// sandbox. The sandbox's own helpers (flatpak_host_command, appimage_path)
// are in host_helpers.h.
std::optional<std::string> host_path_of(const std::string& program);

}  // namespace quendral
