/*
 * Decides whether a path belongs to a ZFS snapshot place and answers the provider's questions from
 * that. The path's text settles most cases; an "@snapshots" folder is looked up on top, going from
 * the path up through its ancestors. The contains test gates both the summary and the read-only
 * reason, while refusing a write rests on in_snapshot alone. Entries come from the listing shared
 * by the read-only places.
 */
#include "core/history/snapshot_places.h"

#include "core/base/path_prefix.h"
#include "core/history/history_paths.h"
#include "core/history/place_listing.h"
#include "core/history/zfs.h"
#include "core/places/place_refusals.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

// A ".zfs" component followed by "snapshot".
bool below_snapshot_folder(const fs::path& path) {
  bool after_zfs = false;
  for (const auto& part : path) {
    // The two names must be neighbours: "/tank/.zfs/snapshot" matches, "/tank/.zfs/x/snapshot"
    // does not.
    if (after_zfs && part == "snapshot") return true;
    after_zfs = part == ".zfs";
  }
  return false;
}

// ".zfs/snapshot/<name>" with a name.
bool runs_through_zfs_snapshot(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) parts.push_back(part.native());
  // Adding 2 to i, rather than subtracting from the size, keeps paths of fewer than three parts
  // from wrapping around. A trailing slash gives an empty last part, so ".zfs/snapshot/" counts as
  // having no name.
  for (std::size_t i = 0; i + 2 < parts.size(); ++i)
    if (parts[i] == ".zfs" && parts[i + 1] == "snapshot" && !parts[i + 2].empty()) return true;
  return false;
}

}  // namespace

bool SnapshotPlaces::contains(const fs::path& path) const {
  return has_component(path, "@snapshots") || below_snapshot_folder(path) || in_snapshot(path);
}

bool SnapshotPlaces::listed_by_programs(const fs::path& path) const { return has_component(path, "@snapshots"); }

Result<std::vector<FolderEntry>> SnapshotPlaces::list(const fs::path& folder, bool show_hidden) const {
  ListingRequest request;
  request.show_hidden = show_hidden;
  Result<PlaceListing> listing = list_read_only_place(folder, request);
  if (!listing) return std::move(listing).error();
  return std::move(listing->entries);
}

std::optional<PlaceSummary> SnapshotPlaces::examine(const fs::path& folder) const {
  if (!contains(folder)) return std::nullopt;
  PlaceSummary summary;
  summary.kind = PlaceKind::Snapshots;
  // The "@snapshots" list and ".zfs/snapshot" itself carry no snapshot name, so the field is
  // filled only below a named snapshot.
  if (std::optional<SnapshotPath> inside = split_zfs_snapshot_path(folder)) summary.snapshot_name = inside->snapshot;
  return summary;
}

std::optional<std::string> SnapshotPlaces::read_only_reason(const fs::path& path) const {
  if (contains(path)) return "zfs.read_only";
  return std::nullopt;
}

Status SnapshotPlaces::refuse_write(const fs::path& path) const {
  if (in_snapshot(path)) return read_only_refusal("zfs.read_only");
  return {};
}

bool SnapshotPlaces::in_snapshot(const fs::path& path) const {
  if (runs_through_zfs_snapshot(path)) return true;
  for (fs::path at = path;;) {
    if (is_snapshots_place(at)) return true;
    fs::path up = at.parent_path();
    // The parent of "/" is "/" itself and that of a lone relative name is empty; either one ends
    // the climb.
    if (up.empty() || up == at) return false;
    at = std::move(up);
  }
}

bool SnapshotPlaces::is_snapshots_place(const fs::path& path) const {
  // The name is compared first, so the lookup is spared for the other ancestors that in_snapshot
  // tries.
  return path.filename() == "@snapshots" && snapshots_place_of(path).has_value();
}

std::shared_ptr<const PlaceProvider> snapshot_places() { return std::make_shared<SnapshotPlaces>(); }

}  // namespace quendral::history
