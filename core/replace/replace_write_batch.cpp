#include "core/replace/replace_write_batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/base/error.h"
#include "core/base/try.h"
#include "core/replace/replace_hash.h"
#include "core/replace/replace_threads.h"

namespace quendral {
namespace fs = std::filesystem;

ReplaceWriteBatch::ReplaceWriteBatch(fs::path folder, PinnedDir dir) : folder_(std::move(folder)), dir_(std::move(dir)) {}

ReplaceWriteBatch::~ReplaceWriteBatch() {
  for (const auto& [order, w] : waiting_) drop_backup(w.backup);
  sync_renames();
}

void ReplaceWriteBatch::drop_backup(const std::string& name) const { ::unlinkat(dir_.fd(), name.c_str(), 0); }

std::optional<NewFileFolder> ReplaceWriteBatch::new_file_folder(const PinnedDir& dir) const {
  {
    const std::lock_guard<std::mutex> hold(folders_lock_);
    for (const NewFileFolder& f : folders_)
      if (f.dev == dir.dev() && f.ino == dir.ino()) return f;
  }
  auto looked = look_at_new_file_folder(dir);
  if (!looked) return std::nullopt;
  const std::lock_guard<std::mutex> hold(folders_lock_);
  folders_.push_back(*looked);
  return *looked;
}

Result<int> ReplaceWriteBatch::shelf(std::size_t k) const {
  const std::lock_guard<std::mutex> hold(shelves_lock_);
  if (shelves_[k].get() >= 0) return shelves_[k].get();
  const std::string name = std::to_string(k);
  // The backup folder is private: a shelf already there is one made here
  // whose opening failed before.
  if (::mkdirat(dir_.fd(), name.c_str(), 0700) != 0 && errno != EEXIST) return Error::os(errno);
  PinnedFd fd(::openat(dir_.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return Error::os(errno);
  shelves_[k] = std::move(fd);
  return shelves_[k].get();
}

Result<PreparedWrite> ReplaceWriteBatch::prepare(const ReplaceWalkEntry& entry, const fs::path& path,
                                                 ReplaceCandidate& candidate,
                                                 std::string_view new_bytes, std::string new_hash,
                                                 std::uint64_t count, std::string backup_name) const {
  const std::size_t k = static_cast<std::size_t>(entry.dir->ino() % kShelves);
  const int shelf_fd = TRY(shelf(k));
  const BackupWay way =
      TRY(keep_backup(candidate.fd.get(), candidate.facts.id.dev, candidate.bytes, shelf_fd, dir_.dev(), backup_name));
  backup_name = std::to_string(k) + "/" + backup_name;
  const std::optional<NewFileFolder> folder = new_file_folder(*entry.dir);
  auto temp = write_temp_beside(*entry.dir, entry.name, candidate.facts, new_bytes, folder ? &*folder : nullptr);
  if (!temp) {
    drop_backup(backup_name);
    return std::move(temp).error();
  }
  candidate.fd.reset();
  temp->close_fd();
  return PreparedWrite{path, entry.name, candidate.facts.id, std::move(*temp), std::move(backup_name),
                       way,        std::move(new_hash), count};
}

void ReplaceWriteBatch::take_back(PreparedWrite write) const { drop_backup(write.backup); }

void ReplaceWriteBatch::push(std::size_t order, PreparedWrite write) { waiting_.emplace_back(order, std::move(write)); }

// One sync of every file system the batch wrote to, and of those the last
// batch renamed on: the backups, the temporary files and the renames before
// them on disk before what comes next.
Status ReplaceWriteBatch::sync_all() const {
  std::vector<std::pair<std::uint64_t, int>> devices{{dir_.dev(), dir_.fd()}};
  const auto add = [&](const PinnedDir& dir) {
    bool known = false;
    for (const auto& d : devices) known = known || d.first == dir.dev();
    if (!known) devices.emplace_back(dir.dev(), dir.fd());
  };
  for (const auto& [order, w] : waiting_) add(w.temp.dir());
  for (const PinnedDir& dir : renamed_in_) add(dir);
  for (const auto& [dev, fd] : devices)
    if (::syncfs(fd) != 0) return Error::os(errno);
  return {};
}

void ReplaceWriteBatch::sync_renames() {
  for (const PinnedDir& dir : renamed_in_) (void)::syncfs(dir.fd());
  renamed_in_.clear();
}

BatchOutcome ReplaceWriteBatch::place(std::size_t order, PreparedWrite& w, const Status& synced) const {
  BatchOutcome o;
  o.order = order;
  o.count = w.count;
  // The file has a second name of ours while its backup is a link.
  const std::uint64_t links = w.way == BackupWay::linked ? 2 : 1;
  Status placed = synced ? rename_temp_over(w.temp, w.name, w.read, links) : synced;
  if (!placed) {
    drop_backup(w.backup);
    o.path = std::move(w.path);
    o.failure = error_message(placed.error());
    return o;
  }
  // The old file now lives only in the backup folder. A linked backup
  // still has the file's own permission bits, which the file shared up to
  // the rename: from now on it is the copy's alone and closed to others
  // like a copy made (the undo gives the file the permissions it has
  // then, never the copy's). Where that fails, the folder's 0700 still
  // keeps it private.
  if (w.way == BackupWay::linked) {
    struct stat kept {};
    if (::fstatat(dir_.fd(), w.backup.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(kept.st_mode) &&
        kept.st_nlink == 1)
      (void)::fchmodat(dir_.fd(), w.backup.c_str(), 0600, 0);
  }
  // The written file is known by its device and inode alone: its undo
  // checks its bytes, never its times.
  const EntryIdentity id = w.temp.made();
  o.item.state = PathState{};  // checked by content, never by its times
  o.item.from = folder_ / w.backup;
  o.item.to = std::move(w.path);
  o.item.pinned = UndoPinnedRecord{w.temp.dir().dev(), w.temp.dir().ino(), 0, id, std::move(w.new_hash)};
  return o;
}

std::vector<BatchOutcome> ReplaceWriteBatch::commit() {
  std::vector<BatchOutcome> out(waiting_.size());
  if (waiting_.empty()) return out;
  // The sync before the renames also makes the last batch's durable.
  const Status synced = sync_all();
  if (synced) renamed_in_.clear();
  // Each piece places files of one folder in order, the folders side by
  // side.
  std::vector<ReplaceFolderKey> folders;
  folders.reserve(waiting_.size());
  for (const auto& [order, w] : waiting_) folders.emplace_back(w.temp.dir().dev(), w.temp.dir().ino());
  const std::size_t threads = replace_threads(1, 0);
  const auto pieces = replace_folder_pieces(folders, threads);
  run_replace_pieces(
      pieces.size(),
      [&](std::size_t k) {
        for (std::size_t i : pieces[k]) out[i] = place(waiting_[i].first, waiting_[i].second, synced);
      },
      threads);
  for (const auto& [order, w] : waiting_) {
    const std::uint64_t dev = w.temp.dir().dev();
    bool known = false;
    for (const PinnedDir& d : renamed_in_) known = known || d.dev() == dev;
    if (!known) renamed_in_.push_back(w.temp.dir());
  }
  // Every backup now belongs to a written file or was removed above.
  waiting_.clear();
  // The folders are looked at again for the next batch.
  const std::lock_guard<std::mutex> hold(folders_lock_);
  folders_.clear();
  return out;
}

}  // namespace quendral
