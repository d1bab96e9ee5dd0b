#pragma once
// The place provider of a system package's list of files: the "@package"
// place of a file, which the package manager lists. Read-only.

#include <filesystem>
#include <memory>

#include "core/places/place_provider.h"

namespace quendral::history {

class PackagePlaces : public PlaceProvider {
 public:
  int order() const override { return 20; }
  bool contains(const std::filesystem::path& path) const override;
  PlaceClass classify(const std::filesystem::path&) const override { return PlaceClass::Package; }
  bool listed_by_programs(const std::filesystem::path& path) const override { return contains(path); }
  Result<std::vector<FolderEntry>> list(const std::filesystem::path& folder, bool show_hidden) const override;
  std::optional<std::string> read_only_reason(const std::filesystem::path& path) const override;
  Status refuse_write(const std::filesystem::path& path) const override;
};

std::shared_ptr<const PlaceProvider> package_places();

}  // namespace quendral::history
