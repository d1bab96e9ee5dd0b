#pragma once
// The backup folders of replace in files: one private folder per apply
// that wrote something, "quendral-replace-<pid>-<16 hex digits>" in TMPDIR
// (else /tmp), holding a locked ".lock" and one copy per written file. The
// lock, held while the folder is registered, tells other processes that it
// is in use; their applies sweep only folders nobody holds.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// TMPDIR when set, else /tmp.
std::filesystem::path replace_backup_parent();

// A new backup folder (mode 0700) with its ".lock" taken and registered;
// the last system error after 16 attempts.
Result<std::filesystem::path> make_backup_folder();

// How the old bytes of a replaced file are kept in its backup folder.
enum class BackupWay {
  linked,  // a second name of the file itself, holding the old bytes once its own name has the new ones
  copied,  // a copy of the bytes read, mode 0600
};

// Keeps the file open as `fd` on device `file_dev`, whose bytes are
// `bytes`, under `name` in the backup folder open as `folder_fd` on device
// `folder_dev`: linked when both lie on one file system and the system
// allows it, else copied. Nothing is synced: the caller syncs before the
// file's own name is given to its new contents. A name already taken is an
// error, never replaced.
Result<BackupWay> keep_backup(int fd, std::uint64_t file_dev, std::string_view bytes, int folder_fd,
                              std::uint64_t folder_dev, const std::string& name);

// Forgets the folder: its lock is let go. Nothing on disk is removed.
void release_replace_backup(const std::filesystem::path& folder);

// Removes the backup folders other processes left: only folders of the
// effective user whose lock nobody holds and that are older than ten
// minutes, and only when the temporary folder is sticky or private.
// Errors are ignored.
void sweep_replace_backups();

// Names the program's own work puts into folders it walks, and which a
// walk leaves out: replace backup folders, the temporary files of a save
// (".…​.quendral-….tmp") and a sync's kept folders (".quendral-sync-…").
bool is_program_work_name(std::string_view name);

}  // namespace quendral
