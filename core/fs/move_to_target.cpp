// Moves: a rename on one file system, a checked copy and removal across file
// systems, and the roll-back of a move across file systems that failed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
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

// The path without the "." components and the empty ones that stand before
// another component: "a/./b" and "a/b" name one place, and the messages
// and the undo record show it as the user reads it ("a/b"). A last "." is
// kept: "f/." asks for a folder where "f" does not.
fs::path without_inner_dots(const fs::path& p) {
  const std::vector<fs::path> parts(p.begin(), p.end());
  fs::path out;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (i + 1 == parts.size() || (parts[i] != "." && !parts[i].empty())) out /= parts[i];
  return out.empty() ? p : out;
}

}  // namespace

// The parent folder resolved by the system, the last component as it is.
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

// Whether `target` is another name of the file `source` names, a second
// hard link: a rename from one to the other succeeds and changes nothing.
// The same entry reached by another spelling (a name that differs in case
// alone where the file system is blind to case, a folder reached through
// a link) is no other name: its own name is not listed as written.
bool another_link_of(const fs::path& source, const fs::path& target) {
  auto st = path_status(source);
  if (!st || S_ISDIR(st->st_mode) || st->st_nlink < 2) return false;
  const fs::path from_folder = source.parent_path().empty() ? fs::path(".") : source.parent_path();
  const fs::path into_folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  auto a = path_status(from_folder, true);
  auto b = path_status(into_folder, true);
  if (!a || !b) return false;
  if (a->st_dev != b->st_dev || a->st_ino != b->st_ino) return true;
  const std::string name = target.filename().string();
  if (name == source.filename().string()) return false;
  auto names = list_folder_names(into_folder);
  return names && std::find(names->begin(), names->end(), name) != names->end();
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

// The files of a folder being moved that have further hard links, by
// device and inode, with the path of their first copy: another name of one
// of them inside the folder becomes a link to that copy, as it was a link
// to the source, rather than a second copy of its own.
using LinkedCopies = std::map<std::pair<dev_t, ino_t>, fs::path>;

// The open folders of a folder being moved, with their paths: the source
// folder, whose entries are read and removed by their names in it, and its
// copy, where their copies go. Each entry is then reached by one name
// instead of a walk down its whole path, for every look at it. `links`
// serves the whole folder moved, its sub-folders too.
struct EntryFolders {
  int from;
  int into;
  const fs::path& source;
  const fs::path& target;
  LinkedCopies* links;
};

// The status of `name` in the open folder `folder`, or of `path` itself for
// AT_FDCWD; a link itself, never its target.
std::optional<struct stat> entry_status(int folder, const std::string& name, const fs::path& path) {
  if (folder == AT_FDCWD) return path_status(path);
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

// The entries of a folder moved across file systems that stand copied and
// checked but whose sources still stand: their sources go only after one
// flush of the target's file system has put all of them on the disk, which
// spares a flush per file. The flush takes what the whole file system has
// waiting, other programs' writes too, so a batch is large: up to 65,536
// entries (kept by their names alone) or 256 MiB.
class PendingRemovals {
 public:
  static constexpr std::size_t kEntries = 65536;
  static constexpr std::uint64_t kBytes = 256ull << 20;

  explicit PendingRemovals(const EntryFolders& folders) : folders_(folders) {}

  void add(const std::string& name, std::uint64_t bytes) {
    names_.push_back(name);
    bytes_ += bytes;
  }
  bool full() const { return names_.size() >= kEntries || bytes_ >= kBytes; }

  // Flushes the target's file system, then removes each source and logs the
  // entry as moved. A failure removes the copies whose sources still stand.
  Status settle(MoveLog& log) {
    if (names_.empty()) return {};
    auto names = std::exchange(names_, {});
    bytes_ = 0;
    std::size_t done = 0;
    Status result = [&]() -> Status {
      const int synced = ::syncfs(folders_.into);
      const int err = errno;
      if (synced != 0) return Error::os(err, (folders_.target / names.front()).string());
      for (; done < names.size(); ++done) {
        if (::unlinkat(folders_.from, names[done].c_str(), 0) != 0)
          return Error::os(errno, (folders_.source / names[done]).string());
        log.moved.emplace_back(folders_.source / names[done], folders_.target / names[done]);
      }
      return {};
    }();
    for (std::size_t i = done; i < names.size(); ++i) remove_target(folders_.target / names[i]);
    return result;
  }

 private:
  EntryFolders folders_;
  std::vector<std::string> names_;
  std::uint64_t bytes_ = 0;
};

// Moves one entry that is not a folder. Alone, a file is flushed to the disk
// before its source goes; inside a folder (`at` gives the open folders that
// hold it and its copy under `name`), `pending` takes it to remove its
// source after the flush of a batch.
Status move_one_entry(const fs::path& source, const fs::path& target, const struct stat& before, MoveLog& log,
                      const EntryFolders* at, const std::string& name, PendingRemovals* pending) {
  // Another name of a file whose first name was copied already: a link to
  // that copy, while it still has the file's size and time (where the
  // target cannot take a link, a copy after all). The first name's source
  // may be gone by now, so the count of links is no longer asked.
  const bool in_folder = S_ISREG(before.st_mode) && at && at->links;
  bool linked = false;
  if (in_folder) {
    if (auto first = at->links->find({before.st_dev, before.st_ino}); first != at->links->end()) {
      auto copy = path_status(first->second);
      linked = copy && copy->st_size == before.st_size && same_mtime(*copy, before) &&
               ::linkat(AT_FDCWD, first->second.c_str(), at->into, name.c_str(), 0) == 0;
    }
  }
  Status copied = linked ? Status{}
                  : !S_ISREG(before.st_mode) ? copy_tree(source, target)
                  : at ? copy_file_at(CopySource{at->from, name, source}, at->into, name, target)
                       : copy_file_data(source, target, true);
  if (!copied) return copied;
  auto now = entry_status(at ? at->from : AT_FDCWD, name, source);
  if (!now) {
    Error e = Error::os(errno, source.string());
    remove_target(target);
    return e;
  }
  auto copy = entry_status(at ? at->into : AT_FDCWD, name, target);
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
  if (in_folder && !linked && before.st_nlink > 1)
    at->links->emplace(std::make_pair(before.st_dev, before.st_ino), target);
  if (pending) {
    pending->add(name, static_cast<std::uint64_t>(before.st_size));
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

// The move of the entries of the open folder `folders.from` into the open
// folder `folders.into`: they go into `pending`, which settles them in
// batches; the folder's own source goes once all of them are settled.
Status move_folder_entries(const EntryFolders& folders, MoveLog& log, PendingRemovals& pending);

// Moves `source` to `target`; inside a folder being moved, `at` gives the
// open folders that hold both under `name`, and `pending` the batch of its
// entries.
Status move_entry(const fs::path& source, const fs::path& target, MoveLog& log, const EntryFolders* at,
                  const std::string& name, PendingRemovals* pending) {
  TRY(check_stop());
  const int from_at = at ? at->from : AT_FDCWD;
  const int into_at = at ? at->into : AT_FDCWD;
  auto st = entry_status(from_at, name, source);
  if (!st) return Error::os(errno, source.string());
  if (!S_ISDIR(st->st_mode)) return move_one_entry(source, target, *st, log, at, name, pending);

  // The entries before this folder are settled first, so that the log holds
  // them ahead of the folder's own.
  if (pending) TRY(pending->settle(log));
  const char* from_name = at ? name.c_str() : source.c_str();
  const char* into_name = at ? name.c_str() : target.c_str();
  if (::mkdirat(into_at, into_name, 0777) != 0) return Error::os(errno, target.string());
  log.made_folders.push_back(target);
  const OwnedFd from(::openat(from_at, from_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from.is_open()) return Error::os(errno, source.string());
  const OwnedFd into(::openat(into_at, into_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!into.is_open()) return Error::os(errno, target.string());
  LinkedCopies own_links;
  const EntryFolders folders{from.get(), into.get(), source, target, at ? at->links : &own_links};
  const std::size_t moved_before = log.moved.size();
  PendingRemovals batch(folders);
  Status moved = move_folder_entries(folders, log, batch);
  // What was copied and checked before a failure or a stop counts as moved.
  Status settled = batch.settle(log);
  TRY(std::move(moved));
  TRY(std::move(settled));
  ::fchmod(into.get(), st->st_mode & 07777);
  if (::unlinkat(from_at, from_name, AT_REMOVEDIR) != 0) return Error::os(errno, source.string());

  log.moved.resize(moved_before);
  std::erase_if(log.made_folders, [&](const fs::path& f) { return path_starts_with(f, target); });
  log.moved.emplace_back(source, target);
  return {};
}

Status move_folder_entries(const EntryFolders& folders, MoveLog& log, PendingRemovals& pending) {
  // The whole listing first, so it never sees its own removals.
  auto names = TRY(list_folder_names_at(folders.from, folders.source));
  for (const auto& name : names)
    TRY(move_entry(folders.source / name, folders.target / name, log, &folders, name, &pending));
  return {};
}

}  // namespace

fs::path copy_target(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (!fs::is_directory(destination, ec)) return without_inner_dots(destination);
  auto name = last_normal_component(source);
  if (!name || same_object(source, destination)) return destination;
  return without_inner_dots(destination / *name);
}

bool lies_inside_itself(const fs::path& source, const fs::path& target) {
  return path_starts_with(resolve_parent(target), resolve_parent(source));
}

Status cross_disk_move(const fs::path& source, const fs::path& target, MoveLog& log) {
  return move_entry(source, target, log, nullptr, std::string(), nullptr);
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
  const bool same = same_object(source, target) && !another_link_of(source, target);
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
