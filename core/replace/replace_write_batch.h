#pragma once
// The writing of an apply, a batch of files at a time, so that the disk is
// synced once per batch rather than several times per file. Each file of a
// batch first has its old bytes kept in the backup folder (a second name of
// the file itself on the same file system, a copy elsewhere) and its new
// bytes written into a temporary file beside it. Then one sync makes all
// of that durable, and every temporary file is renamed over its file after
// one more check that the file is still the one read. The next batch's sync
// makes those renames durable with its own files, and one last sync after
// the last batch. A file is either replaced with its backup kept, or left as
// it was with nothing of the attempt behind.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/replace_backups.h"
#include "core/fs/undo_entry.h"
#include "core/replace/replace_walk.h"

namespace quendral {

// What became of one file of a batch.
struct BatchOutcome {
  std::size_t order = 0;  // as given to `push`
  std::filesystem::path path;      // given only with a failure; else it is the item's `to`
  std::optional<Message> failure;  // none: written, and `item` tells where its backup is
  UndoItem item;
  std::uint64_t count = 0;  // changes made in it
};

// One file made ready to be replaced: its old bytes kept in the backup
// folder, its new bytes in a temporary file beside it.
struct PreparedWrite {
  std::filesystem::path path;
  std::string name;
  EntryIdentity read;  // the file as read (device, inode)
  TempBeside temp;
  std::string backup;  // its name in the backup folder: "<shelf>/<name>"
  BackupWay way;
  std::string new_hash;
  std::uint64_t count;
};

class ReplaceWriteBatch {
 public:
  // The backups lie on a few shelves (folders) of the backup folder, the
  // files of one folder on one shelf: names made in one folder wait on one
  // another in the system, and so would the threads of a batch that all
  // linked into the same one, and later the removal of the backups. Each
  // shelf stays open from its first use.
  static constexpr std::size_t kShelves = 16;
  // What a file being prepared holds open at most: the file itself, its
  // backup when copied and its temporary file.
  static constexpr std::size_t kPrepareDescriptors = 3;

  // Backups go to `folder`, open as `dir`.
  ReplaceWriteBatch(std::filesystem::path folder, PinnedDir dir);
  ReplaceWriteBatch(const ReplaceWriteBatch&) = delete;
  ReplaceWriteBatch& operator=(const ReplaceWriteBatch&) = delete;
  // Whatever still waits is taken back.
  ~ReplaceWriteBatch();

  // Keeps the file read as `candidate` (met by the walk as `entry`, at
  // `path`) under `backup_name`, on the shelf of
  // the backup folder that takes the files of its folder, and writes
  // `new_bytes` (whose content hash is `new_hash`) beside it; nothing is
  // replaced yet, and a failure leaves nothing behind. Safe on several
  // threads at once.
  Result<PreparedWrite> prepare(const ReplaceWalkEntry& entry, const std::filesystem::path& path,
                                ReplaceCandidate& candidate,
                                std::string_view new_bytes, std::string new_hash, std::uint64_t count,
                                std::string backup_name) const;
  // Removes what `prepare` made for a file that is not to be written.
  void take_back(PreparedWrite write) const;
  // Puts a prepared file in the batch; `order` comes back with its outcome.
  void push(std::size_t order, PreparedWrite write);

  // Replaces every waiting file; what became of each, in the order pushed.
  std::vector<BatchOutcome> commit();
  // Makes the renames of every commit so far durable: one sync of each file
  // system renamed on since the last one.
  void sync_renames();

 private:
  Status sync_all() const;
  // Renames one prepared file over its name, after the batch's sync.
  BatchOutcome place(std::size_t order, PreparedWrite& w, const Status& synced) const;
  void drop_backup(const std::string& name) const;
  // The facts of the folder `dir` for the files made in it, looked at
  // once; none when they cannot be had (each file is then looked at).
  std::optional<NewFileFolder> new_file_folder(const PinnedDir& dir) const;
  // The open shelf `k` of the backup folder, made at its first use.
  Result<int> shelf(std::size_t k) const;


  std::filesystem::path folder_;
  PinnedDir dir_;
  mutable std::mutex shelves_lock_;
  mutable std::array<PinnedFd, kShelves> shelves_;
  mutable std::mutex folders_lock_;
  mutable std::vector<NewFileFolder> folders_;
  std::vector<std::pair<std::size_t, PreparedWrite>> waiting_;
  std::vector<PinnedDir> renamed_in_;  // a folder of each file system renamed on, not synced since
};

}  // namespace quendral
