// Plain folders on the disk: every path that no other provider claims.

#include "core/places/plain_folder_places.h"

namespace quendral {
namespace {

class PlainFolders final : public PlaceProvider {
 public:
  int order() const override { return 1000; }
  bool contains(const std::filesystem::path&) const override { return true; }
  PlaceClass classify(const std::filesystem::path&) const override { return PlaceClass::Plain; }
};

}  // namespace

std::shared_ptr<const PlaceProvider> plain_folder_places() { return std::make_shared<PlainFolders>(); }

}  // namespace quendral
