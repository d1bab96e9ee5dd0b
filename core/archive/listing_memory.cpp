/*
 * Answers what an archive contains from process-wide memory, listing it afresh only when no kept
 * listing matches its size and modification time. Listings and passwords sit in two vectors, each
 * under its own mutex, and no function here holds both locks at once. archive_entries_cached tries
 * the kept listing, then lists with the kept password and stores the result; remembering a
 * password drops the kept listing so that the next call lists anew. The nested-archive lookups go
 * through the same path, while listing for the index bypasses this memory and passes no password.
 */
#include "core/archive/listing_memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "core/archive/archive_listing.h"
#include "core/archive/image_registry.h"
#include "core/archive/listing_cache.h"
#include "core/archive/sevenz_listing.h"
#include "core/base/ascii_case.h"
#include "core/base/try.h"
#include "core/places/archive_suffixes.h"
#include "core/places/password_needed.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

struct Stamp {
  std::uint64_t size = 0;
  // Seconds and nanoseconds, so that a rewrite of the same size within one second can still change
  // the stamp.
  std::optional<std::pair<std::int64_t, long>> modified;
  bool operator==(const Stamp&) const = default;
};

struct Stored {
  fs::path archive;
  Stamp stamp;
  SharedListing listing;
};

struct Remembered {
  fs::path archive;
  std::string password;
};

std::mutex g_listings_mutex;
std::vector<Stored> g_listings;
std::mutex g_passwords_mutex;
std::vector<Remembered> g_passwords;

constexpr std::size_t kListingsKept = 4;
constexpr std::size_t kIndexLimit = 50000;

// Paths compared by their components: "a//b" and "a/b/" are "a/b".
bool same_archive_path(const fs::path& a, const fs::path& b) {
  // Only empty and "." components are dropped: ".." stays and links are not resolved, so "a/../b"
  // and "b" count as two archives.
  auto parts = [](const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& c : p)
      if (!c.empty() && c != ".") out.push_back(c.native());
    return out;
  };
  return a.is_absolute() == b.is_absolute() && parts(a) == parts(b);
}

// The returned pointer shares ownership, so a caller's listing outlives its removal from
// g_listings.
std::optional<SharedListing> lookup(const fs::path& archive, const Stamp& stamp) {
  std::lock_guard lock(g_listings_mutex);
  for (const Stored& s : g_listings)
    if (s.stamp == stamp && same_archive_path(s.archive, archive)) return s.listing;
  return std::nullopt;
}

// Matches the password as well as the path, so one remembered while the listing ran is kept.
void forget_archive_password_if(const fs::path& archive, const std::string& password) {
  std::lock_guard lock(g_passwords_mutex);
  std::erase_if(g_passwords,
                [&](const Remembered& r) { return r.password == password && same_archive_path(r.archive, archive); });
}

void store(const fs::path& archive, const Stamp& stamp, SharedListing listing) {
  std::lock_guard lock(g_listings_mutex);
  // Erased before the count is checked: with four kept, storing one of them again leaves three and
  // pushes no other archive out.
  std::erase_if(g_listings, [&](const Stored& s) { return same_archive_path(s.archive, archive); });
  // The front is the listing stored longest ago; a lookup does not move its entry.
  if (g_listings.size() >= kListingsKept) g_listings.erase(g_listings.begin());
  g_listings.push_back({archive, stamp, std::move(listing)});
}

}  // namespace

Result<SharedListing> archive_entries_cached(const fs::path& archive) {
  struct stat st {};
  if (::stat(archive.c_str(), &st) != 0) return Error::os(errno, archive.string());
  // Taken before the listing starts: if the archive changes meanwhile, the result is stored under
  // the old stamp and the next call misses it.
  const Stamp stamp{static_cast<std::uint64_t>(st.st_size), std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
  // A listing kept from earlier is served only while the archive can still be
  // read: once its permissions shut this user out, the fresh listing's error
  // says so instead.
  if (auto hit = lookup(archive, stamp); hit && ::access(archive.c_str(), R_OK) == 0) return *hit;
  const auto password = archive_password_for(archive, std::nullopt);
  // Runs with neither mutex held, so a slow listing blocks no other caller. Two threads may list
  // the same archive at once; the later store replaces the earlier.
  auto members = list_plain_archive_members(archive, password, kNoListingLimit);
  if (!members) {
    // A kept password the archive refused is dropped, unless another was
    // kept for it meanwhile.
    if (password && needs_password(members.error())) forget_archive_password_if(archive, *password);
    return std::move(members).error();
  }
  auto listing = std::make_shared<const std::vector<ArchiveEntry>>(std::move(*members));
  store(archive, stamp, listing);
  return SharedListing(listing);
}

ListedNames listed_names_of(const fs::path& archive) {
  auto listing = archive_entries_cached(archive);
  return listing ? ListedNames(**listing) : ListedNames();
}

void forget_cached_listing(const fs::path& archive) {
  std::lock_guard lock(g_listings_mutex);
  std::erase_if(g_listings, [&](const Stored& s) { return same_archive_path(s.archive, archive); });
}

void forget_archive_password(const fs::path& archive) {
  std::lock_guard lock(g_passwords_mutex);
  std::erase_if(g_passwords, [&](const Remembered& r) { return same_archive_path(r.archive, archive); });
}

std::optional<std::string> archive_password_for(const fs::path& archive, const std::optional<std::string>& typed) {
  if (typed) return typed;
  std::lock_guard lock(g_passwords_mutex);
  for (const Remembered& r : g_passwords)
    if (same_archive_path(r.archive, archive)) return r.password;
  return std::nullopt;
}

void remember_archive_password(const fs::path& archive, const std::string& password) {
  {
    std::lock_guard lock(g_passwords_mutex);
    std::erase_if(g_passwords, [&](const Remembered& r) { return same_archive_path(r.archive, archive); });
    g_passwords.push_back({archive, password});
  }
  // archive_entries_cached looks for a kept listing before it asks for a password, so a listing
  // made under the earlier password would otherwise still be served.
  forget_cached_listing(archive);
}

std::optional<std::vector<ArchiveEntry>> list_archive_for_index(const fs::path& archive, std::uint64_t size) {
  auto kind = archive_kind_by_name(archive);
  if (!kind || *kind == ArchiveKind::Mailbox) return std::nullopt;
  if (ascii_lower(archive.filename().native()).ends_with(".cbz")) return std::nullopt;
  // Compressed tars over 256 MiB (268,435,456 bytes) are taken only when their listing is already
  // on disk; one of exactly that size still passes.
  if (*kind != ArchiveKind::Tar && is_tar_family(*kind) && size > (256ull << 20) && !read_listing_cache(archive))
    return std::nullopt;
  if (*kind == ArchiveKind::SevenZ && sevenz_unfit_for_index(archive)) return std::nullopt;
  if (*kind == ArchiveKind::Tar)
    if (auto image = opened_container_image(archive); image && *image) return std::nullopt;
  auto listing = list_plain_archive_members(archive, std::nullopt, kIndexLimit);
  if (!listing) return std::nullopt;
  return std::move(*listing);
}

Result<std::optional<std::size_t>> locate_in_archive(const fs::path& archive, const std::string& member,
                                                     bool whole_path) {
  std::vector<std::size_t> candidates;
  // Starts at 1 so that a leading slash gives no empty prefix. With ".zip" an archive suffix,
  // "docs/a.zip/x.txt" gives the candidate 10, the length of "docs/a.zip".
  for (std::size_t i = 1; i < member.size(); ++i)
    if (member[i] == '/' && has_archive_suffix(member.substr(0, i))) candidates.push_back(i);
  if (whole_path && !member.empty() && has_archive_suffix(member)) candidates.push_back(member.size());
  // Leaves before the archive is touched, so a member path without an archive suffix costs no
  // listing and cannot fail.
  if (candidates.empty()) return std::optional<std::size_t>{};
  SharedListing listing = TRY(archive_entries_cached(archive));
  // Candidates run from shortest to longest, so the outermost nested archive wins. The suffix
  // alone is not enough: a folder named "a.zip" is passed over.
  for (std::size_t n : candidates)
    for (const ArchiveEntry& e : *listing)
      if (!e.is_folder && e.path.size() == n && member.compare(0, n, e.path) == 0) return std::optional(n);
  return std::optional<std::size_t>{};
}

bool is_nested_archive_path(const fs::path& path) {
  auto split = split_at_archive(path);
  if (!split) return false;
  // With whole_path true, a path that ends at the inner archive itself counts too; a listing error
  // reads as false.
  auto at = locate_in_archive(split->path.archive, split->path.member, true);
  return at && at->has_value();
}

}  // namespace quendral
