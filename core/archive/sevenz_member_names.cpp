/*
 * Finds the stored bytes behind the listed names of 7z members. The archive's list of contents is
 * parsed for the raw names, which are then matched with the cached listing or filtered for those
 * that are no UTF-8.
 */
#include "core/archive/sevenz_member_names.h"

#include <algorithm>

#include "core/archive/disk_image_names.h"
#include "core/archive/listing_memory.h"
#include "core/archive/names_listed_apart.h"
#include "core/archive/sevenz_listing.h"
#include "core/archive/sevenz_reader.h"
#include "core/base/path_pieces.h"
#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Every member by its tidied stored name.
Result<std::vector<ArchiveEntry>> sevenz_stored_entries(const fs::path& archive) {
  JoinedVolumes volumes = TRY(open_split_7z_volumes(archive));
  const SevenzContents contents = TRY(read_7z_contents(volumes, archive_password_for(archive, std::nullopt)));
  std::vector<ArchiveEntry> out;
  out.reserve(contents.entries.size());
  for (const SevenzEntry& e : contents.entries) {
    std::string name = e.name;
    // This tidying matches that of list_7z_members; the two must stay alike, or stored and listed
    // paths would no longer line up.
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name.back() == '/') name.pop_back();
    // Time and encryption flag are not filled in, so callers must not read them from these
    // entries.
    out.push_back(ArchiveEntry{std::move(name), e.size, e.dir, 0, false});
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> sevenz_member_file_names(const fs::path& archive,
                                                          const std::vector<std::string>& members) {
  std::vector<std::string> names = last_path_pieces(members);
  if (std::none_of(names.begin(), names.end(), holds_replacement_character)) return names;
  SharedListing listed = TRY(archive_entries_cached(archive));
  const ListedNames listed_names(*listed);
  const std::vector<ArchiveEntry> stored = TRY(sevenz_stored_entries(archive));
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (!holds_replacement_character(names[k])) continue;
    // The lookup takes the whole listed path, since the same last piece can occur in several
    // folders. Without a match the listed piece stays.
    if (auto name = stored_disk_image_name(stored, listed_names, members[k])) names[k].assign(path_pieces(*name).back());
  }
  return names;
}

Result<std::vector<ArchiveEntry>> sevenz_members_not_utf8(const fs::path& archive) {
  std::vector<ArchiveEntry> stored = TRY(sevenz_stored_entries(archive));
  std::erase_if(stored, [](const ArchiveEntry& e) { return is_valid_utf8(e.path); });
  return stored;
}

}  // namespace quendral
