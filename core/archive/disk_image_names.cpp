/*
 * Turns the listed names of disk image members into the names they come out under. The work starts
 * from the cached listing; when a name there holds a U+FFFD, the archive is listed again by its
 * stored bytes, and a member is found by its listed form and named from its stored one. These
 * names then go to 7-Zip once more, and its answers, in the order of the members, settle the file
 * names.
 */
#include "core/archive/disk_image_names.h"

#include <algorithm>

#include "core/archive/archive_listing.h"
#include "core/archive/sevenzip_driver.h"
#include "core/archive/sevenzip_printed_names.h"
#include "core/base/path_pieces.h"
#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The slash test keeps siblings apart: "a/b" lies below "a", but "ab" does not. Sizes are compared
// first so that the index stays inside `listed`.
bool at_or_below(std::string_view listed, std::string_view member) {
  return listed.starts_with(member) && (listed.size() == member.size() || listed[member.size()] == '/');
}

}  // namespace

Result<SharedListing> disk_image_stored_listing(const fs::path& archive, SharedListing listed) {
  if (std::none_of(listed->begin(), listed->end(), [](const ArchiveEntry& e) { return holds_replacement_character(e.path); }))
    return listed;
  std::vector<ArchiveEntry> stored = TRY(sevenzip_list_stored(archive));
  std::erase_if(stored, [](const ArchiveEntry& e) { return !is_plain_member_path(e.path); });
  return std::make_shared<const std::vector<ArchiveEntry>>(std::move(stored));
}

std::optional<std::string> stored_disk_image_name(const std::vector<ArchiveEntry>& stored, const ListedNames& names,
                                                  std::string_view member) {
  const std::size_t depth = path_pieces(member).size();
  if (depth == 0) return std::nullopt;
  std::string storage;
  for (const ArchiveEntry& e : stored) {
    // The match is made on the listed form, the result cut from the stored one: for member "a/b",
    // a stored "a/b/c" gives its first two pieces.
    if (!at_or_below(names.of(e.path, storage), member)) continue;
    const std::vector<std::string_view> pieces = path_pieces(e.path);
    if (pieces.size() < depth) continue;
    std::string name(pieces.front());
    for (std::size_t i = 1; i < depth; ++i) (name += '/') += pieces[i];
    return name;
  }
  return std::nullopt;
}

Result<std::vector<std::string>> disk_image_member_file_names(const fs::path& archive,
                                                              const std::vector<std::string>& members) {
  std::vector<std::string> names = last_path_pieces(members);
  auto printed_otherwise = [](const std::string& member) {
    return holds_replacement_character(member) || member.find('_') != std::string::npos;
  };
  // Names with neither a U+FFFD nor an underscore are settled by their last piece, without a
  // listing or a 7-Zip call.
  if (std::none_of(members.begin(), members.end(), printed_otherwise)) return names;
  SharedListing listed = TRY(archive_entries_cached(archive));
  // Built before the next line moves `listed` away.
  const ListedNames listed_names(*listed);
  SharedListing stored = TRY(disk_image_stored_listing(archive, std::move(listed)));
  // Each as 7-Zip prints it, then as it knows it.
  std::vector<std::string> printed = members;
  // A member without a match keeps its listed name, so `printed` stays parallel to `members`, as
  // the loop over `behind` needs.
  for (std::size_t k = 0; k < members.size(); ++k)
    if (holds_replacement_character(members[k]))
      if (auto name = stored_disk_image_name(*stored, listed_names, members[k])) printed[k] = std::move(*name);
  const std::vector<std::string> behind = TRY(sevenzip_names_behind(archive, printed));
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::vector<std::string_view> pieces = path_pieces(behind[k]);
    if (behind[k] != members[k] && pieces.size() == path_pieces(members[k]).size()) names[k].assign(pieces.back());
  }
  return names;
}

}  // namespace quendral
