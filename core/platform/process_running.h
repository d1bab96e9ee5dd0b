#pragma once
// Whether a process another one left its mark under (a folder or file
// named for its id) is still there.

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace quendral {

// A process id written in decimal, without leading zeros, as a name holds it.
std::optional<pid_t> pid_from_name(std::string_view name);

// The process a work folder is named for: its id, "-" and a number of
// that process's count ("4242-0", the work folders of conversions and
// exports in the cache); nothing when it is no such name.
std::optional<pid_t> work_folder_owner(std::string_view name);

// Whether process `pid` exists, its owner ours or another user's.
bool process_is_running(pid_t pid);

// The process a temporary file is named for: `name` is a file name, then
// ".<pid>-<n>" and `suffix` (the program's temporary names, as
// "state.json.4242-0.tmp"); 0 when it is no such name.
pid_t temp_name_owner(std::string_view name, std::string_view suffix);

}  // namespace quendral
