#pragma once
// The one way the program writes an archive: packing a new one, or
// rewriting an existing one beside itself and renaming the result over it.
// One write at a time in the process (archive_writing_mutex) and across the
// program's processes (a flock on "archive-writing.lock" in the cache
// folder); "archive-writing.pending" names the temporary files while a write
// is under way, so that the next start can remove them after a crash.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/archive_write.h"

namespace quendral {

// The old archive stays byte for byte as it was unless the whole new one
// was written; a stop (the thread's stop flag) ends with `Stopped`. A
// symbolic link at `archive` is replaced by the new archive, a regular file
// with the permission bits of the one it led to; that file keeps its bytes.
// A password the writer used is remembered for the archive.
Status create_archive_locked(const std::filesystem::path& archive, const KeepRule& rename,
                             const std::vector<PackItem>& items, const std::optional<std::string>& password,
                             bool hide_names);

// The same with the program's cache folder given (none: no lock file and
// no marker).
Status create_archive_locked_in(const std::optional<std::filesystem::path>& cache,
                                const std::filesystem::path& archive, const KeepRule& rename,
                                const std::vector<PackItem>& items, const std::optional<std::string>& password,
                                bool hide_names);

// The temporary names beside `archive` for process `pid`:
// "<name>.<pid>.quendral-tmp" and "<name>.<pid>.quendral-tar".
std::filesystem::path archive_temp_path(const std::filesystem::path& archive, long pid);
std::filesystem::path archive_tar_stage_path(const std::filesystem::path& archive, long pid);

}  // namespace quendral
