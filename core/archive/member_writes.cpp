#include "core/archive/member_writes.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/base/owned_fd.h"
#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/fs/temp_names.h"
#include "core/places/password_needed.h"
#include "core/platform/process_umask.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMemberStep = 8192;

std::string shown_name(const MemberPlace& place) {
  if (!place.parts.empty()) return place.parts.back();
  return place.base().filename().string();
}

// Makes `path` with its missing parents: the destination the caller chose,
// where links may lie on the way. A path the system refuses to look at (a
// name too long for the disk, a folder that cannot be searched) is the
// error of making it, never an exception.
Status make_destination(const fs::path& path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::create_directories(path, ec);
  if (!ec) return {};
  std::error_code looked;
  if (fs::is_directory(path, looked)) return {};
  return Error::os(ec.value(), path.string());
}

}  // namespace

Result<OwnedFd> open_member_parent(const MemberPlace& place, std::string& last) {
  fs::path start = place.base();
  std::size_t below = place.parts.size();
  if (place.parts.empty()) {
    start = place.base().parent_path();
    if (start.empty()) start = ".";
    last = place.base().filename().native();
  } else {
    last = place.parts.back();
    below = place.parts.size() - 1;
  }
  TRY(make_destination(start));
  OwnedFd current(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return Error::os(errno, start.string());
  fs::path shown = start;
  for (std::size_t i = 0; i < below; ++i) {
    const std::string& name = place.parts[i];
    shown /= name;
    if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return Error::os(errno, shown.string());
    OwnedFd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return Error::os(errno, shown.string());
    current = std::move(next);
  }
  return current;
}

namespace {

// The folder part of a path "folder/name" as parent_path() gives it, and
// the name, read off its text; none for any other shape (a root, repeated
// or trailing separators, "." or "..").
std::optional<std::pair<std::string_view, std::string_view>> folder_and_name(const fs::path& path) {
  const std::string_view whole = path.native();
  const std::size_t slash = whole.rfind('/');
  if (slash == std::string_view::npos || slash == 0 || whole[slash - 1] == '/') return std::nullopt;
  const std::string_view name = whole.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::pair(whole.substr(0, slash), name);
}

// File systems that store a file's time to the nanosecond, so that a time
// set in whole seconds reads back as set.
bool keeps_whole_seconds(int folder) {
  struct statfs fs {};
  if (::fstatfs(folder, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 as well
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

Result<int> MemberFolders::parent_of(const MemberPlace& place, std::string& last) {
  // A run of members, each at a root of its own in one folder, is the
  // common case: told from the text alone.
  if (held_.is_open() && place.parts.empty() && parts_.empty())
    if (auto split = folder_and_name(place.base()); split && split->first == start_.native()) {
      last.assign(split->second);
      return held_.get();
    }
  // The folder is the root's own parent for a member that lands at its
  // root, else the root with the pieces before the member's name.
  fs::path start = place.base();
  std::size_t below = 0;
  if (place.parts.empty()) {
    start = place.base().parent_path();
    if (start.empty()) start = ".";
  } else {
    below = place.parts.size() - 1;
  }
  const bool same = held_.is_open() && start_ == start && parts_.size() == below &&
                    std::equal(parts_.begin(), parts_.end(), place.parts.begin());
  if (same) {
    last = place.parts.empty() ? place.base().filename().native() : place.parts.back();
    return held_.get();
  }
  held_.close();
  made_as_asked_ = false;
  temp_folder_noted_ = false;
  held_ = TRY(open_member_parent(place, last));
  // A default ACL decides the bits of what is made in the folder instead
  // of the umask.
  made_as_asked_ = ::fgetxattr(held_.get(), "system.posix_acl_default", nullptr, 0) < 0 &&
                   (errno == ENODATA || errno == ENOTSUP);
  keeps_given_times_ = keeps_whole_seconds(held_.get());
  start_ = std::move(start);
  parts_.assign(place.parts.begin(), place.parts.begin() + static_cast<std::ptrdiff_t>(below));
  return held_.get();
}

std::uint32_t MemberFolders::permissions(std::uint32_t mode) {
  if (!mask_) mask_ = static_cast<std::uint32_t>(process_umask());
  return mode & 0777 & ~*mask_;
}

MemberSelection member_selection(std::string name, fs::path destination) {
  MemberSelection s;
  s.prefix = name + "/";
  s.name = std::move(name);
  s.destination = std::move(destination);
  return s;
}

namespace {

void make_pick_table(const MemberSelection& s) {
  s.pick_of.reserve(s.picks.size());
  for (std::size_t i = 0; i < s.picks.size(); ++i) s.pick_of.emplace(s.picks[i].name, i);
  s.pick_table_made = true;
}

}  // namespace

MemberSelection member_picks(std::vector<MemberPick> picks) {
  MemberSelection s;
  s.picks = std::move(picks);
  // Names in rising order are all different; any others are told apart
  // by the table.
  const bool rising = std::adjacent_find(s.picks.begin(), s.picks.end(), [](const MemberPick& a, const MemberPick& b) {
                        return a.name >= b.name;
                      }) == s.picks.end();
  if (!rising) {
    make_pick_table(s);
    s.picks_unique = s.pick_of.size() == s.picks.size();
  }
  return s;
}

namespace {

// The pick the member is or lies below: the member's own name, then each
// folder above it, nearest first.
std::optional<std::size_t> pick_holding(const MemberSelection& selection, std::string_view member) {
  if (const std::size_t next = selection.next_pick;
      selection.picks_unique && next < selection.picks.size() && selection.picks[next].name == member) {
    selection.next_pick = next + 1;
    return next;
  }
  if (!selection.pick_table_made) make_pick_table(selection);
  std::string at(member);
  for (;;) {
    if (auto found = selection.pick_of.find(at); found != selection.pick_of.end()) {
      if (at.size() == member.size()) selection.next_pick = found->second + 1;
      return found->second;
    }
    const std::size_t slash = at.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    at.resize(slash);
  }
}

}  // namespace

bool member_selected(const MemberSelection& selection, std::string_view member) {
  if (!selection.picks.empty()) return pick_holding(selection, member).has_value();
  return selection.name.empty() || member == selection.name || member.starts_with(selection.prefix);
}

fs::path MemberPlace::path() const {
  fs::path out = base();
  for (const std::string& part : parts) out /= part;
  return out;
}

std::optional<MemberPlace> member_target_path(const MemberSelection& selection, std::string_view member) {
  MemberPlace place;
  if (!member_target_path(selection, member, place)) return std::nullopt;
  // A place handed out alone holds its own root.
  if (place.pick_root) {
    place.root = *place.pick_root;
    place.pick_root = nullptr;
  }
  return place;
}

bool member_target_path(const MemberSelection& selection, std::string_view member, MemberPlace& place) {
  std::string_view rest;
  const fs::path* pick_root = nullptr;
  place.pick = 0;
  if (!selection.picks.empty()) {
    const auto pick = pick_holding(selection, member);
    if (!pick) return false;
    const MemberPick& picked = selection.picks[*pick];
    rest = member.size() == picked.name.size() ? std::string_view() : member.substr(picked.name.size() + 1);
    pick_root = &picked.destination;
    place.pick = *pick;
  } else if (!selection.name.empty()) {
    if (member == selection.name)
      rest = {};
    else if (member.starts_with(selection.prefix))
      rest = member.substr(selection.prefix.size());
    else
      return false;
  } else {
    rest = member;
  }
  place.parts.clear();
  std::size_t at = 0;
  while (at <= rest.size()) {
    std::size_t slash = rest.find('/', at);
    if (slash == std::string_view::npos) slash = rest.size();
    const std::string_view piece = rest.substr(at, slash - at);
    at = slash + 1;
    if (piece.empty()) continue;
    if (piece == "..") return false;
    place.parts.emplace_back(piece);
  }
  // The whole archive has no place of its own beside its destination.
  if (selection.name.empty() && selection.picks.empty() && place.parts.empty()) return false;
  place.pick_root = pick_root;
  // Copied into the pieces the place holds already, and only when it
  // changes: a run of members below one destination copies it once.
  if (!pick_root && place.root.native() != selection.destination.native()) place.root = selection.destination;
  return true;
}

Error cannot_come_out(std::string_view member) {
  return Error::io(IoKind::InvalidInput, Message("archive.cannot_come_out", {{"name", std::string(member)}}));
}

bool member_place_taken(const Error& error) {
  return error.kind() == ErrorKind::Io && error.io_kind() == IoKind::Os && error.os_code() == EEXIST;
}

Error member_held_twice(std::string_view member) {
  return Error::io(IoKind::InvalidInput, Message("archive.held_twice", {{"name", std::string(member)}}));
}

Status refuse_unsafe_member(bool moving, const MemberSelection& selection, std::string_view member) {
  if (!moving) return {};
  if (member_selected(selection, member)) return cannot_come_out(member);
  return {};
}

Status make_member_folder(const MemberPlace& place) {
  if (place.parts.empty()) return make_destination(place.base());
  std::string last;
  auto parent = TRY(open_member_parent(place, last));
  if (::mkdirat(parent.get(), last.c_str(), 0777) != 0 && errno != EEXIST) return Error::os(errno, place.path().string());
  struct stat st {};
  if (::fstatat(parent.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Error::os(errno, place.path().string());
  if (!S_ISDIR(st.st_mode)) return Error::os(ENOTDIR, place.path().string());
  return {};
}

Result<OwnedFd> open_member_file(const MemberPlace& place) {
  std::string name;
  auto parent = TRY(open_member_parent(place, name));
  auto file = open_regular_at(parent.get(), name, RegularFileLinks::Refuse);
  if (!file) {
    if (is_not_regular_file(file.error())) return std::move(file).error();
    return Error::os(file.error().os_code(), place.path().string());
  }
  return std::move(*file).into_fd();
}

Error member_too_large(std::string_view name) {
  return Error::io(IoKind::InvalidInput, Message("archive.too_large", {{"name", std::string(name)}}));
}

std::uint32_t member_permissions(std::uint32_t mode) { return mode & 0777 & ~static_cast<std::uint32_t>(process_umask()); }

Status set_member_folder_mode(const MemberPlace& place, std::uint32_t mode) {
  OwnedFd folder;
  if (place.parts.empty()) {
    folder = OwnedFd(::open(place.base().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } else {
    std::string last;
    auto parent = TRY(open_member_parent(place, last));
    folder = OwnedFd(::openat(parent.get(), last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (folder.get() < 0) return Error::os(errno, place.path().string());
  if (::fchmod(folder.get(), member_permissions(mode)) != 0) return Error::os(errno, place.path().string());
  return {};
}

namespace {

constexpr int kTempAttempts = 9;

// The folder a member at `place` lies in, as a path.
fs::path member_folder_path(const MemberPlace& place) {
  fs::path folder = place.base();
  if (place.parts.empty()) {
    folder = folder.parent_path();
  } else {
    for (std::size_t i = 0; i + 1 < place.parts.size(); ++i) folder /= place.parts[i];
  }
  return folder.empty() ? fs::path(".") : folder;
}

// Whether an unnamed file can be given a name: through its entry under
// /proc/self/fd, which a system without /proc lacks.
bool unnamed_files_can_be_named() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Links the unnamed file `fd` as `name` in the folder `parent`; errno set
// when it fails. A process that may link a descriptor itself does so; any
// other goes through the descriptor's entry under /proc, the longer way.
bool name_unnamed_file(int fd, int parent, const std::string& name) {
  static std::atomic<bool> by_descriptor{true};
  if (by_descriptor.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", parent, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL) return false;
    by_descriptor.store(false, std::memory_order_relaxed);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), parent, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the whole file its own name unless something took that name
// meanwhile: then the system's file-exists error.
Status place_member_file(int parent, const std::string& temp, const std::string& name, const MemberPlace& place) {
  if (::renameat2(parent, temp.c_str(), parent, name.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  // A file system that cannot refuse an occupied name in the rename: a
  // hard link refuses it instead.
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
    if (::linkat(parent, temp.c_str(), parent, name.c_str(), 0) == 0) {
      ::unlinkat(parent, temp.c_str(), 0);
      return {};
    }
    err = errno;
  }
  ::unlinkat(parent, temp.c_str(), 0);
  return Error::os(err, place.path().string());
}

}  // namespace

void MemberFolders::note_temp_folder(const MemberPlace& place) {
  if (temp_folder_noted_) return;
  record_temp_folder(member_folder_path(place));
  temp_folder_noted_ = true;
}

Status write_member_file(std::uint64_t& budget, const MemberPlace& place, const MemberReadStep& read,
                         std::int64_t time, std::optional<std::uint32_t> mode, MemberFolders* folders,
                         MadeFile* made) {
  std::string name;
  OwnedFd opened;
  int parent = -1;
  if (folders) {
    parent = TRY(folders->parent_of(place, name));
  } else {
    opened = TRY(open_member_parent(place, name));
    parent = opened.get();
  }
  // Nothing that stands at the place is written over: the link or the
  // rename that ends the write refuses a taken name. A member larger than a
  // step of the read is refused early too, once its first step has come,
  // so that a large one is not read through only to be refused; a small
  // one costs no look of its own.
  const auto refused_early = [&]() -> Status {
    struct stat taken {};
    if (::fstatat(parent, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
      return Error::os(EEXIST, place.path().string());
    if (errno != ENOENT) return Error::os(errno, place.path().string());
    return {};
  };
  // A file with the archive's mode is never wider than it while written:
  // made with its own bits where they come out as asked, else as 0600 and
  // given them at the end.
  const bool made_with_mode = mode && folders && folders->made_as_asked();
  const mode_t bits_made = made_with_mode ? folders->permissions(*mode) : mode ? 0600 : 0666;
  // The member takes its own name only when whole: it is written into an
  // unnamed file of its folder, linked to the name at the end (a run killed
  // mid-member leaves nothing), or, where the file system or the system
  // cannot do that, under a temporary name of the copy engine's kind in a
  // folder of the staging journal, which the next start clears. Never a
  // short file that looks like the member.
  OwnedFd out;
  std::string temp;
  if (unnamed_files_can_be_named()) out = OwnedFd(::openat(parent, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, bits_made));
  const bool unnamed = out.is_open();
  if (!unnamed) {
    if (folders) {
      folders->note_temp_folder(place);
    } else {
      record_temp_folder(member_folder_path(place));
    }
    for (int attempt = 0; attempt < kTempAttempts && !out.is_open(); ++attempt) {
      temp = next_file_temp_name(name);
      const int fd =
          ::openat(parent, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, bits_made);
      if (fd < 0 && errno != EEXIST) return Error::os(errno, place.path().string());
      out = OwnedFd(fd);
    }
    if (!out.is_open()) return Error::os(EEXIST, place.path().string());
  }
  auto fail = [&](Error e) -> Status {
    out.close();
    if (!unnamed) ::unlinkat(parent, temp.c_str(), 0);
    return e;
  };
  std::uint64_t allowance = budget == kNoByteBudget ? kNoByteBudget : budget + 1;
  std::uint64_t total = 0;
  std::array<std::uint8_t, kMemberStep> buffer;  // only what a read filled is written
  bool looked_early = false;
  for (;;) {
    if (stop_requested()) return fail(stopped_io_error());
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(allowance, buffer.size()));
    if (want == 0) break;
    auto got = read(std::span<std::uint8_t>(buffer.data(), want));
    if (!got) {
      const Error& e = got.error();
      if (e.kind() == ErrorKind::Io && e.io_kind() == IoKind::Os && e.os_code() == EINTR) continue;
      return fail(std::move(got).error());
    }
    if (*got == 0) break;
    if (!looked_early && total + *got >= buffer.size()) {
      looked_early = true;
      if (Status early = refused_early(); !early) return fail(std::move(early).error());
    }
    allowance -= *got;
    const std::uint8_t* bytes = buffer.data();
    std::size_t size = *got;
    while (size > 0) {
      const ssize_t n = ::write(out.get(), bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(Error::os(errno, place.path().string()));
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    total += *got;
  }
  if (total > budget) return fail(member_too_large(shown_name(place)));
  bool time_set = false;
  struct timespec times[2];
  if (time != 0) {
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(std::min<std::int64_t>(time, kLatestMemberTime));
    times[1].tv_nsec = 0;
    time_set = ::futimens(out.get(), times) == 0;
  }
  if (mode && !made_with_mode) {
    const std::uint32_t bits = folders ? folders->permissions(*mode) : member_permissions(*mode);
    if (::fchmod(out.get(), bits) != 0) return fail(Error::os(errno, place.path().string()));
  }
  if (made) {
    // A time the file system keeps as given is known (every one of them
    // keeps the seconds up to 2038); any other is read off the open file.
    if (time_set && folders && folders->keeps_given_times() && times[1].tv_sec >= 0 &&
        times[1].tv_sec <= std::numeric_limits<std::int32_t>::max()) {
      *made = MadeFile{total, times[1].tv_sec, 0};
    } else {
      struct stat st {};
      if (::fstat(out.get(), &st) != 0) return fail(Error::os(errno, place.path().string()));
      const long nsec = st.st_mtim.tv_nsec;
      *made = MadeFile{static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec,
                       nsec >= 0 && nsec < 1'000'000'000 ? static_cast<std::int32_t>(nsec) : -1};
    }
  }
  if (unnamed) {
    // The link refuses an occupied name, a symbolic link there included.
    if (!name_unnamed_file(out.get(), parent, name)) return fail(Error::os(errno, place.path().string()));
    if (const int e = out.close(); e != 0) {
      ::unlinkat(parent, name.c_str(), 0);
      return Error::os(e, place.path().string());
    }
  } else {
    if (const int e = out.close(); e != 0) {
      ::unlinkat(parent, temp.c_str(), 0);
      return Error::os(e, place.path().string());
    }
    TRY(place_member_file(parent, temp, name, place));
  }
  if (budget != kNoByteBudget) budget -= total;
  return {};
}

Result<std::size_t> SizedEntryReader::read(std::span<std::uint8_t> out) {
  auto got = source_(out);
  if (!got) {
    failed_ = true;
    return got;
  }
  if (*got == 0 && !out.empty() && left_ > 0) {
    failed_ = true;
    return Error::io(IoKind::InvalidInput, Message("archive.entry_ends_early"));
  }
  left_ -= std::min<std::uint64_t>(left_, *got);
  return got;
}

Error locked_error_for(Error error, bool reader_failed, bool encrypted) {
  if (reader_failed && encrypted && !error.is_stopped()) return password_needed_error();
  return error;
}

bool zip_ranges_overlap(std::vector<ZipRange> ranges, std::uint64_t directory_at) {
  std::sort(ranges.begin(), ranges.end(),
            [](const ZipRange& a, const ZipRange& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  for (const ZipRange& r : ranges)
    if (r.end > directory_at) return true;
  for (std::size_t i = 0; i + 1 < ranges.size(); ++i)
    if (ranges[i].end > ranges[i + 1].start) return true;
  return false;
}

Error zip_overlapping_error() { return Error::io(IoKind::InvalidInput, Message("archive.overlapping")); }

Error zip_overlapping_rewrite_error() {
  return Error::io(IoKind::InvalidInput, Message("archive.overlapping_rewrite"));
}

}  // namespace quendral
