/*
 * Reaches members of archives that lie inside other archives by unpacking each inner archive to a
 * private file and going on from there. A member path is walked level by level, and each archive
 * on the way becomes a copy that is either found in a shared list, least recently used first, or
 * made anew. Threads that want the same copy queue on a lock of its own, so the copy list is not
 * locked while a copy is unpacked. Viewing a member resolves its path the same way, then unpacks
 * it to a separate folder and remembers where it came from.
 */
#include "core/archive/nested_archives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <mutex>

#include "core/archive/archive_extraction.h"
#include "core/archive/listing_memory.h"
#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/places/place_registry.h"
#include "core/platform/program_folders.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Tells whether an archive file is still the one a copy was made from. A file renamed over it has
// another inode even if size and time agree.
struct ArchiveIdentity {
  std::uint64_t size = 0;
  // Empty when the file system gives nanoseconds out of range; two empty times compare equal, so
  // the other fields decide.
  std::optional<std::pair<std::int64_t, long>> mtime;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const ArchiveIdentity&) const = default;
};

struct NestedCopy {
  fs::path archive;
  std::string member;
  fs::path copy;
  ArchiveIdentity identity;
  // Bytes written for this copy, the further parts of a split archive included.
  std::uint64_t total = 0;
};

// A copy being made. Waiters share ownership of the lock, so erasing the record never destroys a
// mutex still in use.
struct InFlight {
  fs::path archive;
  std::string member;
  std::shared_ptr<std::mutex> lock;
};

std::mutex g_copies_mutex;
// Guarded by g_copies_mutex. Hits and new copies go to the back, so position 0 is the one to
// evict.
std::vector<NestedCopy> g_copies;  // least recently used first
std::mutex g_in_flight_mutex;
std::vector<InFlight> g_in_flight;
// Atomic because a folder number is drawn before the copy list is locked.
std::atomic<std::uint64_t> g_copy_counter{0};
std::mutex g_peek_mutex;
std::map<fs::path, fs::path> g_peek_origins;  // copy → the member it holds

bool same_archive(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

Result<ArchiveIdentity> identity_of(const fs::path& archive) {
  struct stat st {};
  if (::stat(archive.c_str(), &st) != 0) return Error::os(errno, archive.string());
  ArchiveIdentity id;
  id.size = static_cast<std::uint64_t>(st.st_size);
  if (st.st_mtim.tv_nsec >= 0 && st.st_mtim.tv_nsec < 1'000'000'000)
    id.mtime = std::pair<std::int64_t, long>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  return id;
}

std::string last_piece(const std::string& member) {
  const std::size_t slash = member.rfind('/');
  return slash == std::string::npos ? member : member.substr(slash + 1);
}

bool copy_still_there(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The copy list locked.
std::optional<fs::path> find_nested_copy(const fs::path& archive, const ArchiveIdentity& identity,
                                         const std::string& member) {
  for (std::size_t i = 0; i < g_copies.size(); ++i) {
    const NestedCopy& c = g_copies[i];
    if (!same_archive(c.archive, archive) || !(c.identity == identity) || c.member != member) continue;
    // The file may have vanished from the cache folder; its record is passed over and the caller
    // makes a new copy.
    if (!copy_still_there(c.copy)) continue;
    NestedCopy used = std::move(g_copies[i]);
    g_copies.erase(g_copies.begin() + static_cast<long>(i));
    g_copies.push_back(std::move(used));
    return g_copies.back().copy;
  }
  return std::nullopt;
}

// The copy list locked: the record, its folder, and every copy made from
// inside it.
void evict_nested_copy(std::size_t position) {
  if (position >= g_copies.size()) return;
  // Moved out first: the path is needed after the record is erased, and the nested calls below
  // shift positions.
  const NestedCopy gone = std::move(g_copies[position]);
  g_copies.erase(g_copies.begin() + static_cast<long>(position));
  forget_cached_listing(gone.copy);
  forget_archive_password(gone.copy);
  std::error_code ec;
  fs::remove_all(gone.copy.parent_path(), ec);
  for (;;) {
    // Searched from the start each time, since one nested call can erase several records.
    auto inner = std::find_if(g_copies.begin(), g_copies.end(),
                              [&](const NestedCopy& c) { return same_archive(c.archive, gone.copy); });
    if (inner == g_copies.end()) break;
    evict_nested_copy(static_cast<std::size_t>(inner - g_copies.begin()));
  }
}

// The copy list locked.
std::uint64_t copies_total() {
  std::uint64_t sum = 0;
  for (const NestedCopy& c : g_copies) sum += c.total;
  return sum;
}

Result<fs::path> make_nested_copy(const fs::path& archive, const std::string& member, const ArchiveIdentity& identity) {
  SharedListing listing = TRY(archive_entries_cached(archive));
  std::vector<std::string> names{member};
  if (is_split_7z_first_part(member)) {
    // For "x.7z.001" the stem is "x.7z.", so "x.7z.002", "x.7z.003" and so on are looked up. The
    // first gap ends the search.
    const std::string stem = member.substr(0, member.size() - 3);
    for (unsigned k = 2; k <= 999; ++k) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%03u", k);
      const std::string name = stem + digits;
      const bool there = std::any_of(listing->begin(), listing->end(),
                                     [&](const ArchiveEntry& e) { return !e.is_folder && e.path == name; });
      if (!there) break;
      names.push_back(name);
    }
  }
  // The listed sizes refuse an oversized copy before anything is unpacked; the budget below holds
  // the unpacking to the same limit.
  std::uint64_t size = 0;
  for (const std::string& name : names) {
    auto e = std::find_if(listing->begin(), listing->end(),
                          [&](const ArchiveEntry& x) { return !x.is_folder && x.path == name; });
    if (e != listing->end()) size += e->size;
  }
  if (size > kNestedCopyBudget) return Error::io(IoKind::InvalidInput, Message("archive.too_large", {{"name", member}}));

  const fs::path area = TRY(process_cache_dir("nested", false));
  // A numbered folder for each copy lets the member keep its own name and lets eviction delete the
  // whole folder.
  const fs::path folder = area / std::to_string(g_copy_counter.fetch_add(1));
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  if (ec) return Error::os(ec.value(), folder.string());
  if (::chmod(folder.c_str(), 0700) != 0) return Error::os(errno, folder.string());

  const auto password = archive_password_for(archive, std::nullopt);
  // One budget for all parts together: after a part of 200 MiB, 312 of the 512 MiB are left for
  // the next.
  std::uint64_t budget = kNestedCopyBudget, total = 0;
  for (const std::string& name : names) {
    const fs::path target = folder / last_piece(name);
    Status done = extract_members_to(archive, name, target, password, budget, false);
    struct stat st {};
    if (done && ::stat(target.c_str(), &st) != 0) done = Error::os(errno, target.string());
    // A failed part takes the parts before it along, so no incomplete set stays on disk.
    if (!done) {
      fs::remove_all(folder, ec);
      return std::move(done).error();
    }
    const auto written = static_cast<std::uint64_t>(st.st_size);
    budget -= std::min(budget, written);
    total += written;
  }
  const fs::path copy = folder / last_piece(member);
  // Locked only now that the files are complete. Evicting down to seven records leaves room for
  // this one as the eighth.
  std::lock_guard lock(g_copies_mutex);
  while (!g_copies.empty() && g_copies.size() > kNestedCopiesKept - 1) evict_nested_copy(0);
  while (!g_copies.empty() && copies_total() + total > kNestedCopiesBytes) evict_nested_copy(0);
  g_copies.push_back(NestedCopy{archive, member, copy, identity, total});
  return copy;
}

}  // namespace

Result<fs::path> nested_archive_copy(const fs::path& archive, const std::string& member) {
  // Taken before unpacking: if the archive changes meanwhile, the copy is recorded under the old
  // identity and later lookups miss it.
  const ArchiveIdentity identity = TRY(identity_of(archive));
  {
    std::lock_guard lock(g_copies_mutex);
    if (auto found = find_nested_copy(archive, identity, member)) return *found;
  }
  std::shared_ptr<std::mutex> per_copy;
  {
    std::lock_guard lock(g_in_flight_mutex);
    auto it = std::find_if(g_in_flight.begin(), g_in_flight.end(), [&](const InFlight& f) {
      return same_archive(f.archive, archive) && f.member == member;
    });
    if (it != g_in_flight.end()) {
      per_copy = it->lock;
    } else {
      per_copy = std::make_shared<std::mutex>();
      g_in_flight.push_back(InFlight{archive, member, per_copy});
    }
  }
  // The lambda gathers early returns and errors in `result`, so the in-flight record is erased
  // after a failure too.
  Result<fs::path> result = [&]() -> Result<fs::path> {
    std::lock_guard copy_lock(*per_copy);
    {
      // Looked up again, as another thread may have finished this very copy while this one waited.
      std::lock_guard lock(g_copies_mutex);
      if (auto found = find_nested_copy(archive, identity, member)) return *found;
    }
    return make_nested_copy(archive, member, identity);
  }();
  {
    std::lock_guard lock(g_in_flight_mutex);
    std::erase_if(g_in_flight, [&](const InFlight& f) { return same_archive(f.archive, archive) && f.member == member; });
  }
  return result;
}

Result<ArchivePath> resolve_nested_archive_path(const fs::path& archive, const std::string& member, bool whole_path) {
  // A member that lies in no archive inside this one, the common case, is
  // answered without copying its path along the way.
  std::optional<std::size_t> at = TRY(locate_in_archive(archive, member, whole_path));
  if (!at) return ArchivePath{archive, member};
  fs::path current = archive;
  std::string rest = member;
  // With "a/in.zip/b.txt" and `at` 8, "a/in.zip" is copied out and becomes `current`, and "b.txt"
  // is what remains to be located in it.
  for (unsigned depth = 0;; ++depth) {
    if (depth > 0) at = TRY(locate_in_archive(current, rest, whole_path));
    if (!at) return ArchivePath{std::move(current), std::move(rest)};
    // Eight levels are opened at depths 0 to 7; a ninth is refused here.
    if (depth >= kNestedDepthLimit)
      return Error::io(IoKind::InvalidInput,
                       Message("archive.nested_too_deep", {{"depth", std::to_string(kNestedDepthLimit)}}));
    current = TRY(nested_archive_copy(current, rest.substr(0, *at)));
    std::string next = rest.substr(*at);
    while (!next.empty() && next.front() == '/') next.erase(0, 1);
    rest = std::move(next);
  }
}

Result<fs::path> extract_member_to_peek(const fs::path& path, const std::optional<std::string>& typed) {
  auto split = split_at_archive(path);
  if (!split || split->path.member.empty()) return Error::io(IoKind::InvalidInput, Message("err.not_in_archive"));
  const ArchivePath inner = TRY(resolve_nested_archive_path(split->path.archive, split->path.member, false));
  SharedListing listing = TRY(archive_entries_cached(inner.archive));
  auto entry = std::find_if(listing->begin(), listing->end(), [&](const ArchiveEntry& e) { return e.path == inner.member; });
  if (entry == listing->end())
    return Error::io(IoKind::NotFound, Message("err.not_in_the_archive", {{"name", inner.member}}));
  if (entry->is_folder) return Error::io(IoKind::InvalidInput, Message("err.is_folder", {{"name", inner.member}}));
  // The first part alone is no whole archive, so all parts are copied together, under the nested
  // copy budget and with no peek origin recorded.
  if (is_split_7z_first_part(inner.member)) return nested_archive_copy(inner.archive, inner.member);
  if (entry->size > kPeekBudget)
    return Error::io(IoKind::InvalidInput, Message("archive.too_large", {{"name", inner.member}}));
  const std::int64_t modified = entry->mtime;

  // Held until the copy is complete, so looks take turns in the one peek folder.
  std::lock_guard peek(g_peek_mutex);
  // A look that was let go while it waited for the folder leaves the copy a
  // newer look made there.
  TRY(check_stop());
  const fs::path folder = TRY(process_cache_dir("peek", true));
  const fs::path target = folder / last_piece(inner.member);
  const auto password = archive_password_for(inner.archive, typed);
  // Dropped before unpacking, so that a failure cannot leave an old origin on this path.
  g_peek_origins.erase(target);
  TRY(extract_members_to(inner.archive, inner.member, target, password, kPeekBudget, false));
  // A link that came out has nothing of its own to show: where it points
  // is said instead.
  struct stat made {};
  if (::lstat(target.c_str(), &made) == 0 && S_ISLNK(made.st_mode)) {
    std::error_code ec;
    const fs::path points_to = fs::read_symlink(target, ec);
    ::unlink(target.c_str());
    return member_is_link(inner.member, points_to.native());
  }
  g_peek_origins[target] = path;
  struct timespec times[2];
  // The access time is left alone; only the modification time is set.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  bool has_time = true;
  // A member with no time of its own gets that of the archive it came out of.
  if (modified != 0) {
    times[1].tv_sec = static_cast<time_t>(std::min<std::int64_t>(modified, kLatestMemberTime));
    times[1].tv_nsec = 0;
  } else {
    struct stat st {};
    has_time = ::stat(inner.archive.c_str(), &st) == 0;
    times[1] = st.st_mtim;
  }
  if (has_time) {
    // Setting the time is best effort: a file that cannot be opened for writing is still returned.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      ::futimens(fd, times);
      ::close(fd);
    }
  }
  return target;
}

// Waits for a look in progress, and finds `copy` only under the exact path that was returned for
// it.
std::optional<fs::path> peek_copy_origin(const fs::path& copy) {
  std::lock_guard peek(g_peek_mutex);
  const auto at = g_peek_origins.find(copy);
  if (at == g_peek_origins.end()) return std::nullopt;
  return at->second;
}

std::size_t nested_copies_kept() {
  std::lock_guard lock(g_copies_mutex);
  return g_copies.size();
}

void remove_nested_copies() {
  {
    // One eviction can take several records with it, hence the test for an empty list rather than
    // a count.
    std::lock_guard lock(g_copies_mutex);
    while (!g_copies.empty()) evict_nested_copy(0);
  }
  if (auto cache = app_cache_dir()) {
    std::error_code ec;
    fs::remove_all(*cache / "nested" / std::to_string(::getpid()), ec);
  }
}

}  // namespace quendral
