// A system package's list of files: the "@package" place of a file, which
// the package manager lists.

#include "core/base/path_prefix.h"
#include "core/places/built_in_places.h"
#include "core/places/place_refusals.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The path itself or one of its ancestors is a package place.
bool in_package_list(const fs::path& path) {
  auto history = history_services();
  for (fs::path at = path;;) {
    if (history->package_place_of(at)) return true;
    fs::path up = at.parent_path();
    if (up.empty() || up == at) return false;
    at = std::move(up);
  }
}

class PackagePlaces final : public PlaceProvider {
 public:
  int order() const override { return 20; }
  bool contains(const fs::path& path) const override { return has_component(path, "@package"); }
  PlaceClass classify(const fs::path&) const override { return PlaceClass::Package; }
  bool listed_by_programs(const fs::path& path) const override { return contains(path); }
  std::optional<std::string> read_only_reason(const fs::path& path) const override {
    if (contains(path) || in_package_list(path)) return "pkg.read_only";
    return std::nullopt;
  }
  Status refuse_write(const fs::path& path) const override {
    if (in_package_list(path)) return read_only_refusal("pkg.read_only");
    return {};
  }
};

}  // namespace

std::shared_ptr<const PlaceProvider> package_places() { return std::make_shared<PackagePlaces>(); }

}  // namespace quendral
