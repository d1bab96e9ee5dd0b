#include "core/fs/pinned_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/base/trailing_slashes.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/fs/file_flags.h"
#include "core/platform/file_extras.h"

namespace quendral {
namespace {

constexpr std::size_t kBlock = 1 << 20;
constexpr int kEntryOpenFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int kTempOpenFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::atomic<std::uint64_t> g_temp_sequence{0};

// The process id, asked of the system once per process: a child made by
// fork asks again.
std::atomic<pid_t> g_own_pid{0};
void forget_own_pid() { g_own_pid.store(0, std::memory_order_relaxed); }
pid_t own_pid() {
  pid_t pid = g_own_pid.load(std::memory_order_relaxed);
  if (pid != 0) return pid;
  static const bool hooked = ::pthread_atfork(nullptr, nullptr, forget_own_pid) == 0;
  (void)hooked;
  pid = ::getpid();
  g_own_pid.store(pid, std::memory_order_relaxed);
  return pid;
}

// A refusal is a catalog message; callers tell refusals apart by its key.
Error refusal(const char* key) { return Error::message(key); }
Error link_refusal() { return refusal("pinned.link"); }
Error special_refusal() { return refusal("pinned.special"); }
Error no_open_refusal() { return refusal("pinned.no_open"); }
Error hard_link_refusal() { return refusal("pinned.hard_link"); }
Error setid_refusal() { return refusal("pinned.setid"); }
Error extra_refusal() { return refusal("pinned.extra"); }
Error not_yours_refusal() { return refusal("pinned.not_yours"); }
Error taken_refusal() { return refusal("sync.taken"); }

bool same_file(const EntryIdentity& a, const EntryIdentity& b) { return a == b; }

// Removes a temporary name and closes its descriptor, unless released.
class TempFile {
 public:
  TempFile(int dir_fd, std::string name, PinnedFd fd) : dir_fd_(dir_fd), name_(std::move(name)), fd_(std::move(fd)) {}
  ~TempFile() {
    if (!name_.empty()) ::unlinkat(dir_fd_, name_.c_str(), 0);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  void keep_name() { name_.clear(); }
  void remove_name() {
    if (!name_.empty()) ::unlinkat(dir_fd_, name_.c_str(), 0);
    name_.clear();
  }

 private:
  int dir_fd_;
  std::string name_;
  PinnedFd fd_;
};

Status fsync_retrying(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return Error::os(errno);
  }
  return {};
}

Status write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// The first 40 characters of `name`, broken UTF-8 shown as U+FFFD. A
// name of valid UTF-8 no longer than 40 bytes is its own.
std::string name_part(std::string_view name) {
  if (name.size() <= 40 && is_valid_utf8(name)) return std::string(name);
  std::u32string points = to_code_points(name);
  if (points.size() > 40) points.resize(40);
  return from_code_points(points);
}

std::string temp_stem(std::string_view name) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  long nanos = ts.tv_sec < 0 ? 0 : ts.tv_nsec;
  const std::string pid = std::to_string(own_pid());
  const std::string nanos_text = std::to_string(nanos);
  std::string out;
  out.reserve(name.size() + pid.size() + nanos_text.size() + 24);
  out += '.';
  out += name_part(name);
  out += ".quendral-";
  out += pid;
  out += '-';
  out += nanos_text;
  return out;
}

// Opening a folder without following links fails with ELOOP, or with
// ENOTDIR when the folder was asked for: either way a link there is
// reported as a link, not followed.
Error folder_open_error(int err, int dir_fd, const char* name, const std::string& what) {
  if (err == ELOOP) return link_refusal();
  struct stat st {};
  if (err == ENOTDIR && ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return link_refusal();
  return Error::os(err, what);
}

// Opens the entry `name` with no link followed and nothing waited on (a
// FIFO does not block), with the facts of the open descriptor.
Result<OpenedEntry> open_entry_fd(int dir_fd, const std::string& name) {
  PinnedFd fd(::openat(dir_fd, name.c_str(), kEntryOpenFlags));
  if (fd.get() < 0) {
    int err = errno;
    if (err == ELOOP) return link_refusal();
    if (err == EPERM || err == EACCES) return no_open_refusal();
    return Error::os(err, name);
  }
  auto facts = TRY(stat_pinned_fd(fd.get()));
  return OpenedEntry{std::move(fd), facts};
}

Result<OpenedEntry> open_checked_fd(int dir_fd, const std::string& name, const EntryFacts& looked) {
  auto opened = TRY(open_entry_fd(dir_fd, name));
  const EntryFacts& facts = opened.facts;
  if (facts.kind == EntryKind::Link) return link_refusal();
  if (facts.kind != EntryKind::File && facts.kind != EntryKind::Folder) return special_refusal();
  if (!same_file(facts.id, looked.id)) return pinned_changed_error();
  return opened;
}

}  // namespace

void PinnedFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<PinnedDir> PinnedDir::adopt(PinnedFd fd) {
  auto facts = TRY(stat_pinned_fd(fd.get()));
  auto handle = std::make_shared<const PinnedFd>(std::move(fd));
  return PinnedDir(std::move(handle), facts.id.dev, facts.id.ino);
}

Error pinned_changed_error() { return refusal("pinned.changed"); }

std::string_view refusal_key(const Error& error) {
  if (error.kind() == ErrorKind::Message) return error.msg().key;
  if (error.kind() != ErrorKind::Io || error.io_kind() != IoKind::Other) return {};
  const Error* cause = error.cause();
  if (cause == nullptr || cause->kind() != ErrorKind::Message) return {};
  return cause->msg().key;
}

std::string replace_temp_name(std::string_view name) { return temp_stem(name) + ".tmp"; }

std::string new_file_temp_name(std::string_view name) {
  std::uint64_t n = g_temp_sequence.fetch_add(1);
  return temp_stem(name) + "-" + std::to_string(n) + ".tmp";
}

Result<PinnedStart> pin_parent_dir(const std::filesystem::path& path) {
  const std::string text(without_trailing_slashes(path.native()));
  if (text.empty() || text == "/")
    return Error::message("pinned.bad_name", {{"name", path.string()}});
  std::size_t slash = text.rfind('/');
  std::string parent = slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  TRY(check_single_component(name));

  PinnedFd fd(::open(parent.c_str(), kDirOpenFlags));
  if (fd.get() < 0) return folder_open_error(errno, AT_FDCWD, parent.c_str(), parent);
  auto dir = TRY(PinnedDir::adopt(std::move(fd)));
  return PinnedStart{std::move(dir), std::move(name)};
}

Result<PinnedListing> list_pinned_dir(const PinnedDir& parent, std::string_view name, std::uint64_t dev,
                                      std::uint64_t ino, const std::string& shown) {
  TRY(check_single_component(name));
  const std::string n(name);
  PinnedFd fd(::openat(parent.fd(), n.c_str(), kDirOpenFlags));
  if (fd.get() < 0) return folder_open_error(errno, parent.fd(), n.c_str(), shown);
  auto pinned = TRY(PinnedDir::adopt(std::move(fd)));
  if (pinned.dev() != dev || pinned.ino() != ino) return pinned_changed_error();

  // The listing reads a duplicate, so the handle's own descriptor (and its
  // position) stays as it is.
  int dup = ::fcntl(pinned.fd(), F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return Error::os(errno, shown);
  DIR* stream = ::fdopendir(dup);
  if (stream == nullptr) {
    int err = errno;
    ::close(dup);
    return Error::os(err, shown);
  }
  PinnedListing out{std::move(pinned), {}};
  while (true) {
    errno = 0;
    struct dirent* d = ::readdir(stream);
    if (d == nullptr) {
      int err = errno;
      ::closedir(stream);
      if (err != 0) return Error::os(err, shown);
      break;
    }
    std::string_view entry = d->d_name;
    if (entry == "." || entry == "..") continue;
    out.names.emplace_back(entry, d->d_type);
  }
  std::sort(out.names.begin(), out.names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

Result<std::vector<ChildEntry>> read_pinned_dir_entries(const ChildEntry& folder, std::uint64_t dev,
                                                        std::uint64_t ino) {
  auto listing = TRY(list_pinned_dir(folder.dir, folder.name, dev, ino, folder.path.string()));
  std::vector<ChildEntry> out;
  out.reserve(listing.names.size());
  for (auto& [n, type] : listing.names) {
    std::filesystem::path p = folder.path / n;
    out.push_back(ChildEntry{std::move(p), listing.dir, std::move(n), type});
  }
  return out;
}

Result<OpenedEntry> open_in_pinned_dir(const PinnedDir& dir, std::string_view name, const EntryIdentity& expected) {
  auto looked = TRY(stat_in_pinned_dir(dir.fd(), name));
  if (looked.kind == EntryKind::Link) return link_refusal();
  if (looked.kind != EntryKind::File && looked.kind != EntryKind::Folder) return special_refusal();
  if (!same_file(looked.id, expected)) return pinned_changed_error();
  return open_checked_fd(dir.fd(), std::string(name), looked);
}

Result<OpenedEntry> open_looked_entry(const PinnedDir& dir, std::string_view name, const EntryFacts& looked) {
  TRY(check_single_component(name));
  if (looked.kind == EntryKind::Link) return link_refusal();
  if (looked.kind != EntryKind::File && looked.kind != EntryKind::Folder) return special_refusal();
  return open_checked_fd(dir.fd(), std::string(name), looked);
}

Result<OpenedEntry> open_listed_file(const PinnedDir& dir, std::string_view name) {
  TRY(check_single_component(name));
  auto opened = TRY(open_entry_fd(dir.fd(), std::string(name)));
  if (opened.facts.kind != EntryKind::File) return pinned_changed_error();
  return opened;
}

std::uint32_t effective_uid() {
  static const std::uint32_t uid = ::geteuid();
  return uid;
}

Result<OpenedEntry> open_entry_checked(int dir_fd, std::string_view name, const EntryIdentity& expected) {
  auto looked = TRY(stat_in_pinned_dir(dir_fd, name));
  if (looked.kind == EntryKind::Folder) return pinned_changed_error();
  if (looked.kind == EntryKind::Link) return link_refusal();
  if (looked.kind != EntryKind::File) return special_refusal();
  if (!same_file(looked.id, expected)) return pinned_changed_error();

  std::string n(name);
  PinnedFd fd(::openat(dir_fd, n.c_str(), kEntryOpenFlags));
  if (fd.get() < 0) {
    int err = errno;
    if (err == ELOOP) return link_refusal();
    if (err == EACCES) return no_open_refusal();
    return Error::os(err, n);
  }
  auto facts = stat_pinned_fd(fd.get());
  if (!facts) return std::move(facts).error();
  if (facts->kind != EntryKind::File || !same_file(facts->id, looked.id)) return pinned_changed_error();
  return OpenedEntry{std::move(fd), *facts};
}

namespace {

// The entry `name`, still `expected`, held without being opened for reading
// (O_PATH): a mode of 000 forbids that even to the owner, who may still
// change the mode and the times. The entry held must be the one looked at.
Result<OpenedEntry> hold_entry(const PinnedDir& dir, std::string_view name, const EntryIdentity& expected) {
  auto looked = TRY(stat_in_pinned_dir(dir.fd(), name));
  if (looked.kind == EntryKind::Link) return link_refusal();
  if (looked.kind != EntryKind::File && looked.kind != EntryKind::Folder) return special_refusal();
  if (!same_file(looked.id, expected)) return pinned_changed_error();
  const std::string n(name);
  PinnedFd fd(::openat(dir.fd(), n.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    if (err == ELOOP) return link_refusal();
    if (err == EPERM || err == EACCES) return no_open_refusal();
    return Error::os(err);
  }
  auto facts = TRY(stat_pinned_fd(fd.get()));
  if (facts.kind == EntryKind::Link) return link_refusal();
  if (facts.kind != EntryKind::File && facts.kind != EntryKind::Folder) return special_refusal();
  if (!same_file(facts.id, looked.id)) return pinned_changed_error();
  return OpenedEntry{std::move(fd), facts};
}

// The held entry by a name that leads to it and to nothing else, whatever
// happens to its own name meanwhile.
std::string held_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

Result<EntryIdentity> apply_attrs_to_entry(const PinnedDir& dir, std::string_view name,
                                           const EntryIdentity& expected, const EntryTimes& current,
                                           const EntryTimes& wanted, std::uint32_t perm) {
  auto held = TRY(hold_entry(dir, name, expected));
  const int fd = held.fd.get();
  const EntryFacts& facts = held.facts;
  if (facts.kind != EntryKind::Folder && facts.nlink > 1) return hard_link_refusal();
  const std::string path = held_path(fd);

  // The caller names the entry: the errors are the system's words alone.
  perm &= 07777;
  if (perm != facts.perm && ::fchmodat(AT_FDCWD, path.c_str(), perm, 0) != 0) return Error::os(errno);

  timespec times[2];
  bool change_times = false;
  const EntryTime* cur[2] = {&current.atime, &current.mtime};
  const EntryTime* want[2] = {&wanted.atime, &wanted.mtime};
  for (int i = 0; i < 2; ++i) {
    if (*cur[i] == *want[i]) {
      times[i].tv_sec = 0;
      times[i].tv_nsec = UTIME_OMIT;
    } else {
      times[i].tv_sec = static_cast<time_t>(want[i]->sec);
      times[i].tv_nsec = static_cast<long>(want[i]->nsec);
      change_times = true;
    }
  }
  if (change_times && ::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return Error::os(errno);

  // Synced when the entry opens now (its new mode may still forbid it).
  PinnedFd synced(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (synced.get() >= 0) (void)fsync_retrying(synced.get());
  auto after = stat_pinned_fd(fd);
  if (!after) return std::move(after).error();
  return after->id;
}

Result<EntryFacts> check_replace_target(int dir_fd, std::string_view name, const EntryIdentity& expected,
                                        bool ctime_counts, std::uint64_t links) {
  auto facts = stat_in_pinned_dir(dir_fd, name);
  if (!facts) return std::move(facts).error();
  if (facts->kind == EntryKind::Folder) return pinned_changed_error();
  if (facts->kind == EntryKind::Link) return link_refusal();
  if (facts->kind != EntryKind::File) return special_refusal();
  if (!facts->id.same_object(expected) || (ctime_counts && facts->id.ctime != expected.ctime))
    return pinned_changed_error();
  if (facts->nlink > links) return hard_link_refusal();
  if (facts->perm >= 02000) return setid_refusal();
  if ((facts->flags & ~(kFlagNodump | kFlagUarch | kFlagHidden)) != 0) return extra_refusal();
  if (facts->uid != effective_uid()) return not_yours_refusal();
  return facts;
}

Status copy_owner_and_mode(int fd, std::uint32_t perm, std::uint32_t gid) {
  auto facts = TRY(stat_pinned_fd(fd));
  std::uint32_t mask = 01777;
  if (facts.gid != gid) {
    // Given the group, the file is looked at again: the group it ends up
    // with is the one that gets the group's bits.
    if (::fchown(fd, static_cast<uid_t>(-1), gid) == 0) {
      auto again = stat_pinned_fd(fd);
      if (!again) return std::move(again).error();
      if (again->gid != gid) mask = 01707;
    } else {
      mask = 01707;
    }
  }
  if (::fchmod(fd, perm & mask) != 0) return Error::os(errno);
  return {};
}

Status set_times_from_facts(int fd, const EntryFacts& facts) {
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(facts.atime.sec);
  times[0].tv_nsec = static_cast<long>(facts.atime.nsec);
  times[1].tv_sec = static_cast<time_t>(facts.mtime.sec);
  times[1].tv_nsec = static_cast<long>(facts.mtime.nsec);
  if (::futimens(fd, times) != 0) return Error::os(errno);
  return {};
}

Result<TempPlaced> place_without_replacing(int dir_fd, std::string_view temp_name, std::string_view name) {
  std::string from(temp_name), to(name);
  // A rename that refuses to replace puts the file in place in one step,
  // so nothing can slip in between a look and the rename.
  if (::renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) == 0) return TempPlaced::Moved;
  int err = errno;
  if (err == EEXIST) return taken_refusal();
  if (err != EINVAL && err != ENOSYS) return Error::os(err, to);
  // The file system knows no such rename: a link refuses a taken name too.
  if (::linkat(dir_fd, from.c_str(), dir_fd, to.c_str(), 0) == 0) return TempPlaced::Linked;
  err = errno;
  if (err == EEXIST) return taken_refusal();
  if (err != EPERM && err != EMLINK && err != EOPNOTSUPP && err != ENOSYS) return Error::os(err, to);
  // Neither: look, then rename.
  struct stat st {};
  if (::fstatat(dir_fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return taken_refusal();
  if (::renameat(dir_fd, from.c_str(), dir_fd, to.c_str()) != 0) return Error::os(errno, to);
  return TempPlaced::Moved;
}

Result<std::size_t> read_up_to_size(int fd, char* buffer, std::size_t count, std::uint64_t size) {
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(fd, buffer + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got == size && got < count) break;
  }
  return got;
}

Result<std::size_t> read_full(int fd, char* buffer, std::size_t count) { return read_up_to_size(fd, buffer, count, count); }

TempBeside::~TempBeside() {
  if (!name_.empty()) ::unlinkat(dir_.fd(), name_.c_str(), 0);
}

Result<NewFileFolder> look_at_new_file_folder(const PinnedDir& dir) {
  struct stat st {};
  if (::fstat(dir.fd(), &st) != 0) return Error::os(errno);
  NewFileFolder out;
  out.dev = dir.dev();
  out.ino = dir.ino();
  out.gid = static_cast<std::uint32_t>(st.st_gid);
  out.setgid = (st.st_mode & S_ISGID) != 0;
  char names[1];
  out.bare = ::flistxattr(dir.fd(), names, 0) == 0;
  return out;
}

namespace {

// The group a file made now in `folder` gets, when it can be told.
bool new_file_gets_group(const NewFileFolder& folder, std::uint32_t gid) {
  if (folder.setgid) return folder.gid == gid;
  static const std::uint32_t own_group = ::getegid();
  return own_group == gid;
}

}  // namespace

Result<TempBeside> write_temp_beside(const PinnedDir& dir, std::string_view name, const EntryFacts& target,
                                     std::string_view bytes, const NewFileFolder* folder) {
  const bool same_folder = folder != nullptr && folder->dev == dir.dev() && folder->ino == dir.ino();
  const std::uint32_t wanted = target.perm & 01777;
  // Made with its own bits only when nobody but the file's own group can
  // come by them in the moment before the group is checked; otherwise
  // private until group and bits are set.
  const bool final_bits = same_folder && new_file_gets_group(*folder, target.gid);
  std::string temp_name = replace_temp_name(name);
  PinnedFd fd(::openat(dir.fd(), temp_name.c_str(), kTempOpenFlags, final_bits ? (wanted & 0777) : 0600));
  if (fd.get() < 0) return Error::os(errno, temp_name);
  TempBeside temp(dir, std::move(temp_name), std::move(fd));

  auto fresh = stat_pinned_fd(temp.fd());
  if (!fresh) return std::move(fresh).error();
  temp.set_made(EntryIdentity{fresh->id.dev, fresh->id.ino, EntryTime{-1, 0}});
  // Another group than foreseen has had the group bits, empty as the file
  // still is: a new private one in its place.
  if (final_bits && fresh->gid != target.gid && (wanted & 0070) != 0)
    return write_temp_beside(dir, name, target, bytes, nullptr);
  if (fresh->gid != target.gid && ::fchown(temp.fd(), static_cast<uid_t>(-1), target.gid) != 0)
    return Error::os(errno, temp.name());
  if (fresh->perm != wanted && ::fchmod(temp.fd(), wanted) != 0) return Error::os(errno, temp.name());
  if (!(same_folder && folder->bare) && has_acl_or_extattrs(temp.fd())) return extra_refusal();
  if (auto ok = write_all(temp.fd(), bytes.data(), bytes.size()); !ok) return std::move(ok).error();
  if (target.flags != 0)
    if (auto ok = add_file_flags_to_fd(temp.fd(), target.flags); !ok) return std::move(ok).error();
  return temp;
}

Status rename_temp_over(TempBeside& temp, std::string_view name, const EntryIdentity& expected,
                        std::uint64_t links) {
  const int dir_fd = temp.dir().fd();
  TRY(check_replace_target(dir_fd, name, expected, false, links));
  std::string n(name);
  if (::renameat(dir_fd, temp.name().c_str(), dir_fd, n.c_str()) != 0) return Error::os(errno, n);
  temp.placed();
  return {};
}

Result<EntryIdentity> write_temp_copy_in_pinned_dir(const PinnedDir& dir, std::string_view name,
                                                    const EntryIdentity& expected, std::string_view bytes) {
  auto target = TRY(check_replace_target(dir.fd(), name, expected, true));
  auto temp = TRY(write_temp_beside(dir, name, target, bytes));
  TRY(fsync_retrying(temp.fd()));
  TRY(rename_temp_over(temp, name, expected, 1));
  (void)fsync_retrying(temp.fd());
  (void)fsync_retrying(dir.fd());
  auto written = stat_pinned_fd(temp.fd());
  if (!written) return EntryIdentity{target.id.dev, target.id.ino, EntryTime{-1, 0}};
  return written->id;
}

Result<EntryFacts> write_via_temp_in_pinned_dir(int dir_fd, std::string_view name, int source_fd,
                                                const EntryFacts& source, const StopFlag& stop) {
  TRY(check_single_component(name));
  std::string temp_name = new_file_temp_name(name);
  PinnedFd fd(::openat(dir_fd, temp_name.c_str(), kTempOpenFlags, 0600));
  if (fd.get() < 0) return errno == ELOOP ? link_refusal() : Error::os(errno, temp_name);
  // The temporary name goes in every case: after the link it is a second
  // name of the new file, after a rename there is nothing left to remove.
  TempFile temp(dir_fd, temp_name, std::move(fd));

  // As large as the file up to a block, and left as it comes: a block
  // cleared for every small file of a tree cost more than copying it.
  const auto block = static_cast<std::size_t>(std::clamp<std::uint64_t>(source.size, 1, kBlock));
  const auto buffer = std::make_unique_for_overwrite<char[]>(block);
  std::uint64_t remaining = source.size;
  while (remaining > 0) {
    if (stop.requested()) return stopped_io_error();
    auto got = TRY(read_full(source_fd, buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(remaining, block))));
    if (got == 0) break;
    if (auto ok = write_all(temp.fd(), buffer.get(), got); !ok) return std::move(ok).error();
    remaining -= got;
  }

  auto now = TRY(stat_pinned_fd(source_fd));
  if (!same_file(now.id, source.id) || now.size != source.size) return pinned_changed_error();

  if (auto ok = copy_owner_and_mode(temp.fd(), source.perm, source.gid); !ok) return std::move(ok).error();
  if (auto ok = set_times_from_facts(temp.fd(), source); !ok) return std::move(ok).error();
  const TempPlaced placed = TRY(place_without_replacing(dir_fd, temp_name, name));
  if (placed == TempPlaced::Moved) temp.keep_name();
  else temp.remove_name();
  return stat_pinned_fd(temp.fd());
}

Result<bool> files_have_same_bytes(int dir_a, int dir_b, std::string_view name, const EntryIdentity& expected_a,
                                   const EntryIdentity& expected_b, const StopFlag& stop) {
  auto a = TRY(open_entry_checked(dir_a, name, expected_a));
  auto b = open_entry_checked(dir_b, name, expected_b);
  if (!b) return std::move(b).error();

  const auto buf_a = std::make_unique_for_overwrite<char[]>(kBlock);
  const auto buf_b = std::make_unique_for_overwrite<char[]>(kBlock);
  while (true) {
    if (stop.requested()) return false;
    auto got_a = read_full(a.fd.get(), buf_a.get(), kBlock);
    if (!got_a) return std::move(got_a).error();
    auto got_b = read_full(b->fd.get(), buf_b.get(), kBlock);
    if (!got_b) return std::move(got_b).error();
    if (*got_a != *got_b) return false;
    if (std::memcmp(buf_a.get(), buf_b.get(), *got_a) != 0) return false;
    if (*got_a == 0) return true;
  }
}

}  // namespace quendral
