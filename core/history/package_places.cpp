/*
 * Offers package file lists as a read-only place, with the listing itself left to
 * list_read_only_place. Two tests decide what belongs to it: contains looks for the "@package"
 * component, while in_package_list needs the path or an ancestor to parse as a package place.
 * Either one gives a read-only reason, but only the second refuses a write.
 */
#include "core/history/package_places.h"

#include "core/base/path_prefix.h"
#include "core/history/history_paths.h"
#include "core/history/place_listing.h"
#include "core/places/place_refusals.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

// The path itself or one of its ancestors is a package's list.
bool in_package_list(const fs::path& path) {
  for (fs::path at = path;;) {
    if (package_place_of(at)) return true;
    fs::path up = at.parent_path();
    // The root is its own parent and a relative path ends in an empty one; both stop the climb.
    if (up.empty() || up == at) return false;
    at = std::move(up);
  }
}

}  // namespace

bool PackagePlaces::contains(const fs::path& path) const { return has_component(path, "@package"); }

Result<std::vector<FolderEntry>> PackagePlaces::list(const fs::path& folder, bool show_hidden) const {
  ListingRequest request;
  request.show_hidden = show_hidden;
  Result<PlaceListing> listing = list_read_only_place(folder, request);
  if (!listing) return std::move(listing).error();
  return std::move(listing->entries);
}

std::optional<std::string> PackagePlaces::read_only_reason(const fs::path& path) const {
  if (contains(path) || in_package_list(path)) return "pkg.read_only";
  return std::nullopt;
}

Status PackagePlaces::refuse_write(const fs::path& path) const {
  if (in_package_list(path)) return read_only_refusal("pkg.read_only");
  return {};
}

std::shared_ptr<const PlaceProvider> package_places() { return std::make_shared<PackagePlaces>(); }

}  // namespace quendral::history
