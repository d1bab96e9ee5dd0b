#pragma once
// Replacing a file so that readers see either the old or the new contents:
// the bytes go to a new temporary file beside the target, which is flushed
// to disk and renamed over the target.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// Whether the new file is flushed to the disk before it takes the target's
// name. A file of the program's own cache that is read at once and made
// again when it is missing (the text F3 shows of a table) need not wait for
// the disk, which may take many milliseconds.
enum class Flush : bool { ToDisk, NotNeeded };

// Writes `bytes` to `target` atomically. Missing folders are created. With
// `private_file` the folder is set to 0700 and the file is 0600 from the
// moment it is created. On any failure the temporary file is removed and
// the target keeps its old contents.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             bool private_file, Flush flush = Flush::ToDisk);

// As above, for a file that replaces one of the user's: the new file takes
// `mode` (the replaced file's permission bits) before it takes the target's
// name, so the target is never there with other permissions, however open
// or narrow the umask.
Status write_file_atomically_with_mode(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                                       Flush flush = Flush::ToDisk);

// The next temporary name for `target`: its file name followed by
// ".<pid>-<n>.tmp", where n is a process-wide counter taken once per call
// (so "state.json" first becomes "state.json.4242-0.tmp").
std::filesystem::path next_atomic_temp_path(const std::filesystem::path& target);

// The process whose temporary name `name` is (a name next_atomic_temp_path
// gives: a file name, then ".<pid>-<n>.tmp"), or 0 when it is none.
pid_t atomic_temp_owner(std::string_view name);

}  // namespace quendral
