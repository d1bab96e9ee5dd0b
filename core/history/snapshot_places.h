#pragma once
// The place provider of ZFS snapshots: the folders below a dataset's
// ".zfs/snapshot", and the "@snapshots" list of a folder's snapshots, which
// ZFS lists. Read-only.

#include <filesystem>
#include <memory>

#include "core/places/place_provider.h"

namespace quendral::history {

class SnapshotPlaces : public PlaceProvider {
 public:
  int order() const override { return 10; }
  bool contains(const std::filesystem::path& path) const override;
  PlaceClass classify(const std::filesystem::path&) const override { return PlaceClass::Snapshot; }
  bool listed_by_programs(const std::filesystem::path& path) const override;
  Result<std::vector<FolderEntry>> list(const std::filesystem::path& folder, bool show_hidden) const override;
  // The snapshot the folder lies inside, when it lies inside one.
  std::optional<PlaceSummary> examine(const std::filesystem::path& folder) const override;
  std::optional<std::string> read_only_reason(const std::filesystem::path& path) const override;
  Status refuse_write(const std::filesystem::path& path) const override;

  // The path runs through a dataset's ".zfs/snapshot/<name>" folder, or it
  // or an ancestor is a snapshots virtual folder.
  bool in_snapshot(const std::filesystem::path& path) const;

 protected:
  // The snapshots virtual folder this very path names: "@snapshots" where
  // nothing of that name exists, in an existing folder.
  virtual bool is_snapshots_place(const std::filesystem::path& path) const;
};

std::shared_ptr<const PlaceProvider> snapshot_places();

}  // namespace quendral::history
