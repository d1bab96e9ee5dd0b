#pragma once
// What earlier runs left behind when they ended abruptly: temporary items
// recorded in the staging journals of processes that are gone, the
// temporary files of their atomic writes to the program's own files, old and
// surplus preview folders, and the temporary files of interrupted archive
// writes. Nothing a live process owns is touched (liveness is the flock on
// its journal or on the archive lock); nothing is reported.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace quendral {

// The bodies of the two clean-up jobs the program starts (they are never
// waited for): the temporary items of dead processes, the half-written
// files of their atomic writes in the program's own folders (settings,
// data, cache), their work folders (peek, nested, and those of
// conversions and exports), then the preview cache, under the program's
// cache folder;
void cleanup_temp_leftovers();
// and the temporary files of archive writes that were cut short.
void cleanup_archive_leftovers();

// Whether `name` is one of process `pid`'s temporary items (a dot name with
// ".quendral-tmp-<pid>-", ending ".<pid>.quendral-tmp", or with
// ".quendral-<pid>-" and ending ".tmp").
bool is_temp_name_of(std::string_view name, std::string_view pid);

// Each journal in `staging` whose process has ended (its lock can be taken),
// except `own_pid`'s: the temporary items in its folders, then the journal.
void cleanup_staging_journals(const std::filesystem::path& staging, pid_t own_pid);

struct PreviewLimits {
  std::int64_t max_age_seconds = 2'592'000;
  std::uint64_t max_bytes = 4'294'967'296;
};
// ".gone-" folders go; folders older than the age limit go; the rest are
// trimmed oldest first down to the size limit.
void cleanup_preview_cache(const std::filesystem::path& previews, pid_t own_pid, struct timespec now,
                           PreviewLimits limits = {});

// The temporary files of atomic writes in `folder` (not in its folders)
// that a process which has ended left when it ended mid-write, once they
// are older than a minute: a process of another process-id space that
// shares the folder writes under an id that means nothing here, and a
// minute is far longer than any such write takes.
void cleanup_atomic_write_leftovers(const std::filesystem::path& folder, pid_t own_pid, struct timespec now);

// The work folders of processes that have ended in `area` (the peek area
// holds members unpacked to be looked at, decrypted ones among them, the
// nested area copies of archives inside archives; the areas of conversions
// and exports a folder per run of a tool, "<pid>-<n>", with what the tool
// made and its temporary files): each folder named by a process id that
// runs no more, alone or with its count, other than `own_pid`'s, once it is
// older than a minute (a process of another process-id space that shares
// the cache names its folder by an id that means nothing here), with its
// contents. Links are removed themselves, never followed.
void cleanup_ended_work_folders(const std::filesystem::path& area, pid_t own_pid, struct timespec now);

// Renames `folder` to ".gone-<name>-<pid>" in its parent, then removes it.
void remove_pid_temp_dir(const std::filesystem::path& folder, pid_t own_pid);

// `cache` is the program's cache folder.
void cleanup_archive_leftovers_in(const std::filesystem::path& cache);

// Held by every archive write of this process and by the clean-up of
// interrupted writes, so the two never overlap.
std::mutex& archive_writing_mutex();

}  // namespace quendral
