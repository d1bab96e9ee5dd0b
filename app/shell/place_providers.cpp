#include "app/shell/place_providers.h"

#include <mutex>

#include "core/archive/archive_provider.h"
#include "core/archive/listing_memory.h"
#include "core/config/archive_config.h"
#include "core/history/history_places.h"
#include "core/history/package_places.h"
#include "core/history/snapshot_places.h"
#include "core/i18n/render.h"
#include "core/index/archive_members.h"
#include "core/places/place_registry.h"

namespace quendral {

std::vector<std::shared_ptr<const PlaceProvider>> program_place_providers() {
  // A new kind of place: its provider, one line here.
  return {
      archive_provider(ArchiveSettings{.disk_images_open = &disk_images_enabled}),
      history::history_places([](const Message& m) { return render(m); }),
      history::snapshot_places(),
      history::package_places(),
  };
}

void register_place_providers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (auto& provider : program_place_providers()) add_place_provider(std::move(provider));
    // The name index lists the members of zip, 7z and tar files through
    // the archive readers.
    set_index_archive_lister([](const std::string& path, std::uint64_t size) {
      return list_archive_for_index(std::filesystem::path(path), size);
    });
  });
}

}  // namespace quendral
