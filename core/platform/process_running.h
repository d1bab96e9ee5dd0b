#pragma once
// Whether a process another one left its mark under (a folder or file
// named for its id) is still there.

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace quendral {

// A process id written in decimal, without leading zeros, as a name holds it.
std::optional<pid_t> pid_from_name(std::string_view name);

// Whether process `pid` exists, its owner ours or another user's.
bool process_is_running(pid_t pid);

}  // namespace quendral
