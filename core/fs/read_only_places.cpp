// Places that may not be written, in the order they are tested.

#include <sys/stat.h>

#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/item_routes.h"
#include "core/fs/place_services.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Follows links, so a broken link counts as absent, as does a path that stat cannot reach.
bool exists_followed(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Error place_refusal(const char* key) { return fs_error(IoKind::Other, Message(key)); }

// The path itself first, then each parent up to the root.
template <class Test>
bool any_ancestor(const fs::path& path, Test&& test) {
  fs::path at = path;
  for (;;) {
    if (test(at)) return true;
    fs::path up = at.parent_path();
    if (up.empty() || up == at) return false;
    at = std::move(up);
  }
}

// package_place_of accepts a path that ends in "@package"; trying the parents extends that to what
// lies below, such as "/x/p.deb/@package/usr".
bool in_package_list(const HistoryServices& history, const fs::path& path) {
  return any_ancestor(path, [&](const fs::path& p) { return history.package_place_of(p).has_value(); });
}

}  // namespace

namespace item_routes {

// An archive kind the program reads but never writes.
bool archive_is_read_only(const ArchiveServices& archives, const fs::path& archive) {
  auto kind = archives.archive_kind_of(archive);
  if (kind) {
    switch (*kind) {
      case ArchiveKind::DiskImage:
      case ArchiveKind::Mailbox:
      case ArchiveKind::ContainerImage:
        return true;
      case ArchiveKind::Tar:
        // A container image may carry a plain tar name, so the kind alone does not decide for Tar.
        if (archives.is_container_image(archive)) return true;
        break;
      default:
        break;
    }
  }
  // "a.7z.001" has the same kind SevenZip as "a.7z", so the split form is told by its name.
  return is_split_7z_first_part(archive);
}

}  // namespace item_routes

bool is_in_zfs_snapshot(const fs::path& path) {
  auto history = history_services();
  if (history->runs_through_zfs_snapshot(path)) return true;
  return any_ancestor(path, [&](const fs::path& p) { return history->is_snapshots_place(p); });
}

// The first test that fits names the refusal. The archive and history tests wait until stat has
// failed, because paths inside such places are not on disk; an archive file itself is on disk and
// so is not refused by them. An empty Status means that no test objected.
Status refuse_read_only_place(const fs::path& path) {
  auto history = history_services();
  auto archives = archive_services();
  if (is_in_zfs_snapshot(path)) return place_refusal("zfs.read_only");
  if (in_package_list(*history, path)) return place_refusal("pkg.read_only");
  const bool on_disk = exists_followed(path);
  if (!on_disk) {
    if (auto split = archives->split_archive_path(path); split) {
      if (!split->member.empty() && item_routes::archive_is_read_only(*archives, split->archive))
        return place_refusal("disk_image.read_only");
      if (archives->continues_into_nested_archive(split->archive, split->member))
        return place_refusal("archive.nested_read_only");
    }
    if (history->parse_history_location(path)) return place_refusal("history.read_only");
  }
  return {};
}

// Gives a message key instead of an error and does not ask whether the path is on disk, so a
// read-only archive file itself also gets a reason here, unlike in refuse_read_only_place.
std::optional<std::string> read_only_reason(const fs::path& path) {
  auto history = history_services();
  auto archives = archive_services();
  if (history->is_in_git_place(path)) return "history.read_only";
  if (is_in_zfs_snapshot(path)) return "zfs.read_only";
  if (in_package_list(*history, path)) return "pkg.read_only";
  if (auto split = archives->split_archive_path(path); split && item_routes::archive_is_read_only(*archives, split->archive))
    return "disk_image.read_only";
  return std::nullopt;
}

}  // namespace quendral
