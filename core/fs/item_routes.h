#pragma once
// Pieces shared by the item operations' routes through archives and
// histories; not for use outside the item operations.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/base/result.h"
#include "core/fs/item_operations.h"
#include "core/fs/path_facts.h"
#include "core/places/place_provider.h"

namespace quendral::item_routes {

// Whether the member path names a folder in the archive (the root does).
Result<bool> archive_has_folder(const PlaceProvider& archives, const ArchivePath& place);
// The member paths of an archive's listing, each found at one look (a
// folder's without its closing "/"); it holds views into the listing, which
// must outlive it.
class MemberPaths {
 public:
  explicit MemberPaths(const std::vector<ArchiveEntry>& entries);
  bool holds(std::string_view name) const {
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    return all_.count(name) != 0;
  }
  // Refuses a member at `member` when a file member stands where one of its
  // folders would be ("a.txt/x" beside the file "a.txt"), as the disk
  // refuses a folder below a file.
  Status refuse_below_file(const std::filesystem::path& archive, std::string_view member) const;

 private:
  std::unordered_set<std::string_view> all_, files_;
};

// The same refusal for one member, against the whole listing.
Status refuse_below_file_member(const std::filesystem::path& archive, const std::vector<ArchiveEntry>& entries,
                                const std::string& member);
// Rewrites the archive without the member and everything below it.
Status remove_from_archive(const PlaceProvider& archives, const ArchivePath& place,
                           const std::optional<std::string>& password);
// Unpacks the member at `source` to `destination` (a folder receives it
// under its name), through the provider of the archive it lies in.
Result<std::filesystem::path> copy_out_of_archive(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination,
                                                  const std::optional<std::string>& password, bool extract_for_move);

}  // namespace quendral::item_routes
