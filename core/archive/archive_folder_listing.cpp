/*
 * Turns the flat member list of an archive into the rows of one folder. The place is first
 * resolved through nested archives, which gives the archive to list and a prefix inside it, while
 * the path shown in the rows is still built from the place as it was asked for. Members below the
 * prefix are then folded into one child per first path piece, and the children follow a parent
 * row.
 */
#include "core/archive/archive_folder_listing.h"

#include <map>

#include "core/base/try.h"

namespace quendral {
namespace fs = std::filesystem;

Result<std::vector<FolderEntry>> list_archive_folder(const PlaceProvider& archives, const ArchivePath& place,
                                                     bool show_hidden) {
  const ArchivePath inner = TRY(archives.resolve_nested_archive_path(place, true));
  // Rebuilt piece by piece so that empty pieces drop out: the member "a//b/" adds just "a" and "b"
  // to the archive's path.
  fs::path shown = place.archive;
  std::size_t at = 0;
  while (at <= place.member.size() && !place.member.empty()) {
    const std::size_t slash = place.member.find('/', at);
    const std::string piece = place.member.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (!piece.empty()) shown /= piece;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  // The slash keeps siblings apart: with the prefix "docs/" the member "docs2/a" does not match.
  // At the root the prefix is empty and any named member matches.
  const std::string prefix = inner.member.empty() ? std::string() : inner.member + "/";
  const auto members = TRY(archives.archive_entries(inner.archive));
  struct Child {
    bool dir = false;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
  };
  std::map<std::string, Child> children;
  for (const ArchiveEntry& m : members) {
    if (m.path.size() <= prefix.size() || m.path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = m.path.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    const bool dir = slash != std::string::npos || m.is_folder;
    const std::string name = slash == std::string::npos ? rest : rest.substr(0, slash);
    auto [it, fresh] = children.try_emplace(name);
    // A folder takes its time from the first member that brings it up, and its size grows with
    // each one: "d/a" of 3 bytes and "d/b" of 4 give one row "d" of 7.
    if (fresh) it->second = Child{dir, 0, m.mtime};
    if (dir) {
      it->second.dir = true;
      it->second.size += m.size;
    } else {
      // A file listed twice keeps the size and time of the later entry.
      it->second.size = m.size;
      it->second.mtime = m.mtime;
    }
  }
  std::vector<FolderEntry> rows;
  fs::path parent = parent_folder(shown);
  if (parent.empty()) parent = place.archive;
  rows.push_back(parent_row(parent));
  const std::string folder = shown.string();
  for (const auto& [name, child] : children) {
    const bool hidden = !name.empty() && name[0] == '.';
    if (hidden && !show_hidden) continue;
    FolderEntry row;
    row.name = name;
    row.place = EntryPlace(folder);
    row.is_dir = child.dir;
    row.is_hidden = hidden;
    row.place_is_folder = true;
    // The mode is made up from the kind alone: a directory with 0755 or a regular file with 0644.
    row.mode = child.dir ? 040755 : 0100644;
    row.size = child.size;
    row.mtime_ns = entry_time_ns(child.mtime, 0);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quendral
