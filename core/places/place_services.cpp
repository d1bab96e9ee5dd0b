/*
 * Holds the program's two service objects, one for archives and one for histories, and the base
 * behaviour they have until others are set. The base archive services find an archive's kind, look
 * up the provider that reads it and pass the work on; without a kind or a provider they return the
 * `place_not_ready` error. The base history services recognise virtual places mostly from the
 * components of the path. The read-only test for archives works on the services here and takes its
 * container image test as a parameter.
 */
#include "core/places/place_services.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Guards both pointers below. It is held only while a pointer is set or handed out, not while a
// service works.
std::mutex g_mutex;
std::shared_ptr<ArchiveServices> g_archive;
std::shared_ptr<HistoryServices> g_history;

}  // namespace

Error place_not_ready(const fs::path& path) {
  return Error::io(IoKind::Other, Message("fileops.place_not_ready", {{"path", path.string()}}));
}

namespace {

// `image_test` answers whether a plain tar is a container image.
template <class ImageTest>
std::optional<bool> read_only_by(const ArchiveServices& archives, const fs::path& archive, ImageTest image_test) {
  if (auto kind = archives.archive_kind_of(archive)) {
    switch (*kind) {
      case ArchiveKind::DiskImage:
      case ArchiveKind::Mailbox:
      case ArchiveKind::ContainerImage:
      case ArchiveKind::OciLayout:
        return true;
      case ArchiveKind::Tar: {
        const std::optional<bool> image = image_test();
        // Unknown is passed on as it is, since the caller that must not wait has to tell it from a
        // no.
        if (!image) return std::nullopt;
        if (*image) return true;
        break;
      }
      default:
        break;
    }
  }
  return is_split_7z_first_part(archive);
}

}  // namespace

bool archive_is_read_only(const ArchiveServices& archives, const fs::path& archive) {
  return *read_only_by(archives, archive, [&] { return std::optional<bool>(archives.is_container_image(archive)); });
}

std::optional<bool> archive_read_only_known(const ArchiveServices& archives, const fs::path& archive) {
  return read_only_by(archives, archive, [&] { return archives.known_container_image(archive); });
}

std::optional<ArchivePath> ArchiveServices::split_archive_path(const fs::path& path) const {
  // Walk up from the path itself: the first thing that exists decides. A
  // regular file with an archive's kind splits the path there; any other
  // existing thing makes the path a plain one.
  std::vector<std::string> rest;
  fs::path at = path;
  for (;;) {
    struct stat st {};
    // `stat` follows links, so a link to an archive counts as the archive. Something that is
    // neither file nor folder, such as a socket, does not decide, and the walk goes on to its
    // parent.
    if (::stat(at.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
      if (S_ISDIR(st.st_mode) || !archive_kind_of(at)) return std::nullopt;
      std::string member;
      // The names were gathered from the end of the path upwards, so they are joined in reverse:
      // "/d/a.zip/x/y" collects y, then x, and gives the member "x/y". For the archive file itself
      // the member is empty.
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (!member.empty()) member += '/';
        member += *it;
      }
      return ArchivePath{at, member};
    }
    // A trailing separator or a "." at the end names the same place.
    while (!at.empty() && (at.filename().empty() || at.filename() == ".") && at != at.root_path())
      at = at.parent_path();
    const fs::path name = at.filename();
    // The path is walked by its names alone, and ".." names no member, so such a path is given up
    // rather than resolved.
    if (name.empty() || name == "..") return std::nullopt;
    fs::path up = at.parent_path();
    // Ends the walk at the root, which is its own parent, and at the first name of a relative
    // path, whose parent is empty.
    if (up == at || up.empty()) return std::nullopt;
    rest.push_back(name.native());
    at = std::move(up);
  }
}

std::optional<ArchiveKind> ArchiveServices::archive_kind_of(const fs::path& path) const {
  return quendral::archive_kind_of(path);
}

Result<std::vector<ArchiveEntry>> ArchiveServices::archive_entries_cached(const fs::path& archive) const {
  // No listing is kept here: each call finds the kind and asks the provider again.
  if (auto kind = archive_kind_of(archive))
    if (auto provider = archive_provider_for(*kind)) return provider->archive_entries(archive, *kind);
  return place_not_ready(archive);
}

Status ArchiveServices::extract_members_to(const fs::path& archive, const std::vector<std::string>&, const fs::path&,
                                           const std::optional<std::string>&, bool) {
  return place_not_ready(archive);
}

Status ArchiveServices::extract_archive_entries(const fs::path& archive, const fs::path&,
                                                const std::optional<std::string>&, bool&) {
  return place_not_ready(archive);
}

Status ArchiveServices::create_archive_locked(const fs::path& archive, const KeepRule& keep,
                                              const std::vector<OpItem>& add,
                                              const std::optional<std::string>& password, bool hide_names) {
  if (auto kind = archive_kind_of(archive))
    if (auto provider = archive_provider_for(*kind))
      return provider->write_archive(archive, *kind, keep, add, password, hide_names);
  return place_not_ready(archive);
}

Result<fs::path> ArchiveServices::archive_temp_dir() { return quendral::archive_temp_dir(); }

Status HistoryServices::copy_out(const HistoryLocation& location, const fs::path&) {
  return place_not_ready(location.repository);
}

bool HistoryServices::is_in_git_place(const fs::path& path) const {
  // Compares whole components, so a folder named "my@history" does not match.
  for (const auto& part : path)
    if (part == "@history" || part == "@branches" || part == "@worktrees") return true;
  return false;
}

std::optional<fs::path> HistoryServices::package_place_of(const fs::path& path) const {
  // Only a path ending in "@package" is answered: "/usr/bin/ls/@package" gives "/usr/bin/ls" if
  // that exists and is no folder. A path further inside gives none, so a caller has to try its
  // ancestors too.
  if (path.filename() != "@package") return std::nullopt;
  fs::path file = path.parent_path();
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return file;
}

bool HistoryServices::runs_through_zfs_snapshot(const fs::path& path) const {
  std::vector<std::string> parts;
  for (const auto& part : path) parts.push_back(part.native());
  // A snapshot's name must follow: "/tank/.zfs/snapshot/daily" matches, "/tank/.zfs/snapshot" does
  // not. Adding 2 to `i` rather than taking it from the size keeps the unsigned count from
  // wrapping on short paths.
  for (std::size_t i = 0; i + 2 < parts.size(); ++i)
    if (parts[i] == ".zfs" && parts[i + 1] == "snapshot" && !parts[i + 2].empty()) return true;
  return false;
}

// Callers that already hold the earlier services keep them alive until they let go of their
// pointer.
void set_archive_services(std::shared_ptr<ArchiveServices> services) {
  std::lock_guard lock(g_mutex);
  g_archive = std::move(services);
}

void set_history_services(std::shared_ptr<HistoryServices> services) {
  std::lock_guard lock(g_mutex);
  g_history = std::move(services);
}

std::shared_ptr<ArchiveServices> archive_services() {
  std::lock_guard lock(g_mutex);
  // The base services are made on first use and then kept, so later calls share one object.
  // Setting a null pointer brings them back at the next call.
  if (!g_archive) g_archive = std::make_shared<ArchiveServices>();
  return g_archive;
}

std::shared_ptr<HistoryServices> history_services() {
  std::lock_guard lock(g_mutex);
  if (!g_history) g_history = std::make_shared<HistoryServices>();
  return g_history;
}

}  // namespace quendral
