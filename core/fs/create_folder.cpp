// New folders: on the disk with their missing parents, or as a folder entry
// inside an archive.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/base/try.h"
#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/item_routes.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;
using namespace item_routes;

namespace {

Status add_folder_entry(const PlaceProvider& archives, const ArchivePath& place,
                        const std::optional<std::string>& password) {
  if (archives.continues_into_nested_archive(place.archive, place.member))
    return fs_error(IoKind::Other, Message("archive.nested_read_only"));
  auto entries = TRY(archives.archive_entries(place.archive));
  if (std::any_of(entries.begin(), entries.end(), [&](const ArchiveEntry& e) { return e.path == place.member; }))
    return Error::io(IoKind::AlreadyExists, Message("fileops.exists", {{"path", place.member}}));
  TRY(refuse_below_file_member(place.archive, entries, place.member));
  KeepRule keep_all = [](const std::string& name) { return std::optional<std::string>(name); };
  return archives.write_archive(place.archive, keep_all, {OpItem{place.member, std::nullopt}}, password, false);
}

}  // namespace

std::vector<fs::path> missing_folders_for(const fs::path& path) {
  std::vector<fs::path> out;
  if (stands(path)) return out;
  fs::path at = path;
  for (;;) {
    out.push_back(at);
    fs::path up = at.parent_path();
    if (up.empty() || up == at || stands(up)) break;
    at = std::move(up);
  }
  return out;
}

Status make_folders(const fs::path& path) {
  fs::path at;
  for (auto it = path.begin(); it != path.end(); ++it) {
    const fs::path& part = *it;
    at /= part;
    if (part.empty() || part == "." || part == ".." || part == at.root_path()) continue;
    if (::mkdir(at.c_str(), 0777) == 0) continue;
    const int err = errno;
    if (err == EEXIST && is_folder(at)) continue;
    // Something other than a folder on the way ("f1.txt" of "f1.txt/x"):
    // the folders below it cannot be made, and that is what to say, rather
    // than that it is there already.
    const bool on_the_way = std::any_of(std::next(it), path.end(), [](const fs::path& p) { return !p.empty(); });
    if (err == EEXIST && on_the_way) return Error::os(ENOTDIR, at.string());
    return Error::os(err, at.string());
  }
  return {};
}

Status create_folder_item(const fs::path& path, const std::optional<std::string>& password) {
  TRY(refuse_read_only_place(path));
  std::optional<ArchiveSplit> place;
  if (!is_folder(path)) place = split_at_archive(path);
  if (!place || place->path.member.empty()) {
    // A new folder that stood already was not made: saying so, rather than
    // that it was created.
    if (is_folder(path)) return err_exists(path);
    return make_folders(path);
  }
  return add_folder_entry(*place->provider, place->path, password);
}

}  // namespace quendral
