#include "app/shell/place_providers.h"

#include <mutex>

#include "core/archive/archive_listing_services.h"
#include "core/archive/tar_places.h"
#include "core/places/place_registry.h"

namespace quendral {

void register_place_providers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A new kind of place: its provider, one line here.
    add_place_provider(tar_places());
    set_archive_services(archive_listing_services());
  });
}

}  // namespace quendral
