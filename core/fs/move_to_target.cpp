// Moves: a rename on one file system, a checked copy and removal across file
// systems, and the roll-back of a move across file systems that failed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/owned_fd.h"
#include "core/base/stop.h"
#include "core/base/path_prefix.h"
#include "core/base/try.h"
#include "core/fs/copy_engine.h"
#include "core/fs/path_facts.h"
#include "core/platform/path_status.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The components of `p` without trailing empty and "." ones.
std::vector<fs::path> trimmed_components(const fs::path& p) {
  std::vector<fs::path> parts(p.begin(), p.end());
  while (!parts.empty() && (parts.back().empty() || parts.back() == ".")) parts.pop_back();
  return parts;
}

// The last component when it is a normal name ("a/b/" and "a/b/." give "b").
std::optional<fs::path> last_normal_component(const fs::path& p) {
  auto parts = trimmed_components(p);
  if (parts.empty()) return std::nullopt;
  const fs::path& last = parts.back();
  if (last == ".." || last == last.root_name() || last == "/") return std::nullopt;
  if (parts.size() == 1 && p.has_root_directory()) return std::nullopt;
  return last;
}

// The parent folder resolved by the system, the last component as it is.
}  // namespace

fs::path resolve_parent(const fs::path& p) {
  auto parts = trimmed_components(p);
  auto name = last_normal_component(p);
  if (!name) return p;
  fs::path parent;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent /= parts[i];
  if (parent.empty()) parent = ".";
  std::error_code ec;
  fs::path canon = fs::canonical(parent, ec);
  if (ec) return p;
  return canon / *name;
}

namespace {

bool same_object(const fs::path& a, const fs::path& b) {
  auto sa = path_status(a);
  auto sb = path_status(b);
  return sa && sb && sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino;
}

void remove_target(const fs::path& target) {
  std::error_code ec;
  fs::remove_all(target, ec);
}

// Removes each folder that is empty, last made first; gives those still there.
std::vector<fs::path> remove_empty_folders(const std::vector<fs::path>& folders) {
  std::vector<fs::path> still;
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    if (::rmdir(it->c_str()) != 0 && path_status(*it)) still.insert(still.begin(), *it);
  return still;
}

bool same_mtime(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The entries of a folder moved across file systems that stand copied and
// checked but whose sources still stand: their sources go only after one
// flush of the target's file system has put all of them on the disk, which
// spares a flush per file.
class PendingRemovals {
 public:
  static constexpr std::size_t kEntries = 4096;
  static constexpr std::uint64_t kBytes = 256ull << 20;

  void add(const fs::path& source, const fs::path& target, std::uint64_t bytes) {
    entries_.emplace_back(source, target);
    bytes_ += bytes;
  }
  bool full() const { return entries_.size() >= kEntries || bytes_ >= kBytes; }

  // Flushes the target's file system, then removes each source and logs the
  // entry as moved. A failure removes the copies whose sources still stand.
  Status settle(MoveLog& log) {
    if (entries_.empty()) return {};
    auto entries = std::exchange(entries_, {});
    bytes_ = 0;
    std::size_t done = 0;
    Status result = [&]() -> Status {
      const fs::path folder = entries.front().second.parent_path();
      const OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!fd.is_open()) return Error::os(errno, folder.string());
      const int synced = ::syncfs(fd.get());
      const int err = errno;
      if (synced != 0) return Error::os(err, entries.front().second.string());
      for (; done < entries.size(); ++done) {
        if (::unlink(entries[done].first.c_str()) != 0) return Error::os(errno, entries[done].first.string());
        log.moved.push_back(entries[done]);
      }
      return {};
    }();
    for (std::size_t i = done; i < entries.size(); ++i) remove_target(entries[i].second);
    return result;
  }

 private:
  std::vector<std::pair<fs::path, fs::path>> entries_;
  std::uint64_t bytes_ = 0;
};

// Moves one entry that is not a folder. Alone, a file is flushed to the disk
// before its source goes; inside a folder, `pending` takes it to remove its
// source after the flush of a batch.
Status move_one_entry(const fs::path& source, const fs::path& target, const struct stat& before, MoveLog& log,
                      PendingRemovals* pending) {
  Status copied = S_ISREG(before.st_mode) ? copy_file_data(source, target, pending == nullptr) : copy_tree(source, target);
  if (!copied) return copied;
  auto now = path_status(source);
  if (!now) {
    Error e = Error::os(errno, source.string());
    remove_target(target);
    return e;
  }
  auto copy = path_status(target);
  if (!copy) {
    Error e = Error::os(errno, target.string());
    remove_target(target);
    return e;
  }
  if (S_ISREG(before.st_mode)) {
    bool unchanged = now->st_size == before.st_size && same_mtime(*now, before);
    if (!unchanged || copy->st_size != before.st_size) {
      remove_target(target);
      return fs_error(IoKind::Other, Message("err.move_check", {{"path", source.string()}}));
    }
  }
  if (pending) {
    pending->add(source, target, static_cast<std::uint64_t>(before.st_size));
    return pending->full() ? pending->settle(log) : Status{};
  }
  if (::unlink(source.c_str()) != 0) {
    Error e = Error::os(errno, source.string());
    remove_target(target);
    return e;
  }
  log.moved.emplace_back(source, target);
  return {};
}

// The move of a folder's entries into `pending`, which settles them in
// batches; the folder's own source goes once all of them are settled.
Status move_folder_entries(const fs::path& source, const fs::path& target, MoveLog& log, PendingRemovals& pending);

Status move_entry(const fs::path& source, const fs::path& target, MoveLog& log, PendingRemovals* pending) {
  TRY(check_stop());
  auto st = path_status(source);
  if (!st) return Error::os(errno, source.string());
  if (!S_ISDIR(st->st_mode)) return move_one_entry(source, target, *st, log, pending);

  // The entries before this folder are settled first, so that the log holds
  // them ahead of the folder's own.
  if (pending) TRY(pending->settle(log));
  if (::mkdir(target.c_str(), 0777) != 0) return Error::os(errno, target.string());
  log.made_folders.push_back(target);
  const std::size_t moved_before = log.moved.size();
  PendingRemovals batch;
  Status moved = move_folder_entries(source, target, log, batch);
  // What was copied and checked before a failure or a stop counts as moved.
  Status settled = batch.settle(log);
  TRY(std::move(moved));
  TRY(std::move(settled));
  ::chmod(target.c_str(), st->st_mode & 07777);
  if (::rmdir(source.c_str()) != 0) return Error::os(errno, source.string());

  log.moved.resize(moved_before);
  std::erase_if(log.made_folders, [&](const fs::path& f) { return path_starts_with(f, target); });
  log.moved.emplace_back(source, target);
  return {};
}

Status move_folder_entries(const fs::path& source, const fs::path& target, MoveLog& log, PendingRemovals& pending) {
  // The whole listing first, so it never sees its own removals.
  auto names = TRY(list_folder_names(source));
  for (const auto& name : names) TRY(move_entry(source / name, target / name, log, &pending));
  return {};
}

}  // namespace

fs::path copy_target(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (!fs::is_directory(destination, ec)) return destination;
  auto name = last_normal_component(source);
  if (!name || same_object(source, destination)) return destination;
  return destination / *name;
}

bool lies_inside_itself(const fs::path& source, const fs::path& target) {
  return path_starts_with(resolve_parent(target), resolve_parent(source));
}

Status cross_disk_move(const fs::path& source, const fs::path& target, MoveLog& log) {
  return move_entry(source, target, log, nullptr);
}

Status check_target_folder(const fs::path& target) {
  const fs::path folder = target.parent_path();
  if (folder.empty() || folder == target || is_folder(folder)) return {};
  return fs_error(IoKind::NotFound, Message("err.no_target_folder", {{"folder", folder.string()}}));
}

Result<fs::path> move_to_target(const fs::path& source, const fs::path& destination, MoveLog& log) {
  fs::path target = copy_target(source, destination);
  // The same name in the same folder: a rename would succeed and change
  // nothing, which must not be reported as a move.
  if (path_status(source) && resolve_parent(source) == resolve_parent(target))
    return fs_error(IoKind::InvalidInput, Message("err.move_onto_itself", {{"path", source.string()}}));
  TRY(check_target_folder(target));
  std::error_code ec;
  if (fs::is_directory(source, ec) && lies_inside_itself(source, target) && !same_object(source, target))
    return fs_error(IoKind::InvalidInput, Message("err.move_into_itself"));
  const bool same = same_object(source, target);
  if (!same && path_status(target)) return err_exists(target);

  // A rename that finds the name taken after all (something appeared since
  // the check) refuses instead of replacing it.
  Status renamed = same ? (::rename(source.c_str(), target.c_str()) == 0 ? Status{} : Error::os(errno, target.string()))
                        : rename_no_replace(source, target);
  if (renamed) return target;
  const Error& re = renamed.error();
  if (re.kind() != ErrorKind::Io || re.io_kind() != IoKind::Os || re.os_code() != EXDEV) {
    if (io_kind_of(re) == IoKind::AlreadyExists) return err_exists(target);
    return re;
  }
  if (same) return err_exists(target);

  Status moved = cross_disk_move(source, target, log);
  if (moved) return target;
  Error e = std::move(moved).error();

  bool split = false;
  if (!e.is_stopped()) {
    // Put back what was moved; this stretch cannot be stopped halfway.
    UnstoppableScope unstoppable;
    std::vector<std::pair<fs::path, fs::path>> kept;
    for (auto it = log.moved.rbegin(); it != log.moved.rend(); ++it) {
      MoveLog scratch;
      if (!cross_disk_move(it->second, it->first, scratch)) {
        remove_empty_folders(scratch.made_folders);
        kept.insert(kept.begin(), *it);
      }
    }
    log.moved = std::move(kept);
    split = !log.moved.empty();
  }
  log.made_folders = remove_empty_folders(log.made_folders);
  if (!split) return e;
  return fs_error(io_kind_of(e), Message("err.move_split",
                                         {error_arg("error", e), {"to", target.string()}, {"from", source.string()}}));
}

}  // namespace quendral
