// Moving one item: a rename or cross-disk move on the disk, a pack followed
// by a delete, an unpack followed by the member's removal, or a rename of
// members inside one archive.

#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/item_routes.h"
#include "core/places/archive_places.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;
using namespace item_routes;

namespace {

bool begins_below(const std::string& name, const std::string& folder) {
  return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 && name[folder.size()] == '/';
}

Result<fs::path> move_within_archive(const PlaceProvider& archives, const ArchivePath& from_place,
                                     const ArchivePath& to_place, const std::optional<std::string>& password) {
  const std::string& from = from_place.member;
  const std::size_t slash = from.rfind('/');
  const std::string name = slash == std::string::npos ? from : from.substr(slash + 1);
  std::string to;
  if (to_place.member.empty()) {
    to = name;
  } else {
    auto folder = TRY(archive_has_folder(archives, to_place));
    to = folder ? to_place.member + "/" + name : to_place.member;
  }
  const fs::path& archive = from_place.archive;
  if (archives.continues_into_nested_archive(archive, from) || archives.continues_into_nested_archive(archive, to))
    return fs_error(IoKind::Other, Message("archive.nested_read_only"));
  if (to == from || begins_below(to, from)) return fs_error(IoKind::InvalidInput, Message("err.move_into_itself"));
  auto entries = TRY(archives.archive_entries(archive));
  for (const ArchiveEntry& e : entries) {
    std::string path = e.path;
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path == to || begins_below(path, to)) return Error::io(IoKind::AlreadyExists, Message("fileops.exists", {{"path", to}}));
  }
  TRY(refuse_below_file_member(archive, entries, to));
  KeepRule rename = [from, to](const std::string& entry) -> std::optional<std::string> {
    if (entry == from) return to;
    if (begins_below(entry, from)) return to + entry.substr(from.size());
    return entry;
  };
  if (auto s = archives.write_archive(archive, rename, {}, password, false); !s) return std::move(s).error();
  return archive / to;
}

}  // namespace

namespace item_routes {

Status remove_from_archive(const PlaceProvider& archives, const ArchivePath& place,
                           const std::optional<std::string>& password) {
  if (archives.continues_into_nested_archive(place.archive, place.member))
    return fs_error(IoKind::Other, Message("archive.nested_read_only"));
  const std::string member = place.member;
  KeepRule drop = [member](const std::string& entry) -> std::optional<std::string> {
    std::string path = entry;
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path == member || begins_below(path, member)) return std::nullopt;
    return entry;
  };
  return archives.write_archive(place.archive, drop, {}, password, false);
}

}  // namespace item_routes

Result<fs::path> move_item(const fs::path& source, const fs::path& destination, const std::optional<std::string>& password,
                           MoveLog& log) {
  TRY(refuse_read_only_place(source));
  TRY(refuse_read_only_place(destination));

  std::optional<ArchiveSplit> from;
  if (!stands(source)) from = split_at_archive(source);
  std::optional<ArchiveSplit> to;
  if (!is_folder(destination)) to = split_at_archive(destination);

  if (!from && !to) return move_to_target(source, destination, log);

  if (!from) {
    // Into an archive: packed, then removed from the disk.
    TRY(check_packable(source));
    auto copied = copy_item(source, destination, password, false);
    if (!copied) return copied;
    TRY(delete_item(source, password));
    return copied;
  }

  if (to && to->path.archive == from->path.archive)
    return move_within_archive(*from->provider, from->path, to->path, password);

  // Out of an archive: unpacked, then removed from it. An archive that
  // cannot be rewritten refuses the move before its member is unpacked,
  // so that no copy is left beside a member that stays.
  if (const auto* archives = dynamic_cast<const ArchivePlaces*>(from->provider.get()))
    TRY(archives->refuse_rewrite(from->path.archive));
  auto copied = copy_item(source, destination, password, true);
  if (!copied) return copied;
  {
    // The source archive is rewritten whole or not at all.
    UnstoppableScope unstoppable;
    TRY(remove_from_archive(*from->provider, from->path, password));
  }
  return copied;
}

}  // namespace quendral
