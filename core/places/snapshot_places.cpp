// ZFS snapshots: the folders below a dataset's ".zfs/snapshot", and the
// "@snapshots" list of a folder's snapshots, which ZFS lists.

#include "core/base/path_prefix.h"
#include "core/places/built_in_places.h"
#include "core/places/place_refusals.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// A ".zfs" component followed by "snapshot".
bool below_snapshot_folder(const fs::path& path) {
  // The flag speaks only of the component just before, so the two names must be adjacent:
  // "/tank/.zfs/snapshot/a" matches, "/tank/.zfs/x/snapshot" does not.
  bool after_zfs = false;
  for (const auto& part : path) {
    if (after_zfs && part == "snapshot") return true;
    after_zfs = part == ".zfs";
  }
  return false;
}

class SnapshotPlaces final : public PlaceProvider {
 public:
  int order() const override { return 10; }
  bool contains(const fs::path& path) const override {
    return has_component(path, "@snapshots") || below_snapshot_folder(path) || is_in_zfs_snapshot(path);
  }
  PlaceClass classify(const fs::path&) const override { return PlaceClass::Snapshot; }
  bool listed_by_programs(const fs::path& path) const override { return has_component(path, "@snapshots"); }
  std::optional<std::string> read_only_reason(const fs::path& path) const override {
    if (contains(path)) return "zfs.read_only";
    return std::nullopt;
  }
  Status refuse_write(const fs::path& path) const override {
    if (is_in_zfs_snapshot(path)) return read_only_refusal("zfs.read_only");
    return {};
  }
};

}  // namespace

// Asks the history services about the whole path first, then whether the path or one of its
// ancestors is a snapshots folder, so a path deep inside such a folder counts too.
bool is_in_zfs_snapshot(const fs::path& path) {
  // Held for the whole walk, so the same services answer for each ancestor even when others are
  // installed meanwhile.
  auto history = history_services();
  if (history->runs_through_zfs_snapshot(path)) return true;
  for (fs::path at = path;;) {
    if (history->is_snapshots_place(at)) return true;
    fs::path up = at.parent_path();
    // A relative path runs out into an empty parent, while the root is its own parent; without the
    // second test the walk would never leave "/".
    if (up.empty() || up == at) return false;
    at = std::move(up);
  }
}

std::shared_ptr<const PlaceProvider> snapshot_places() { return std::make_shared<SnapshotPlaces>(); }

}  // namespace quendral
