#include "app/shell/place_providers.h"

#include <mutex>

#include "core/archive/archive_listing_services.h"
#include "core/archive/disk_image_facts.h"
#include "core/archive/image_facts.h"
#include "core/archive/tar_places.h"
#include "core/config/archive_config.h"
#include "core/history/history_place_providers.h"
#include "core/i18n/render.h"
#include "core/places/archive_suffixes.h"
#include "core/places/place_registry.h"

namespace quendral {

void register_place_providers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A new kind of place: its provider, one line here.
    add_place_provider(tar_places());
    set_archive_services(archive_listing_services());
    register_container_image_facts();
    install_disk_image_content_test();
    set_disk_images_switch(&disk_images_enabled);
    for (auto& provider : history::repository_place_providers([](const Message& m) { return render(m); }))
      add_place_provider(std::move(provider));
  });
}

}  // namespace quendral
