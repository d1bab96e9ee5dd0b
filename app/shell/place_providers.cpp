/*
 * Makes the place providers in one list, passing settings and message rendering in as callbacks.
 */
#include "app/shell/place_providers.h"

#include "core/archive/archive_provider.h"
#include "core/config/running_settings.h"
#include "core/history/history_places.h"
#include "core/history/package_places.h"
#include "core/history/snapshot_places.h"
#include "core/i18n/render.h"

namespace quendral {

// The archive callback shares ownership of `settings`, so they live as long as it does, and asks
// disk_images() at each call, not once here; `settings` must not be null by then.
std::vector<std::shared_ptr<const PlaceProvider>> program_place_providers(
    std::shared_ptr<const RunningSettings> settings) {
  // A new kind of place: its provider, one line here.
  return {
      archive_provider(ArchiveSettings{.disk_images_open = [settings] { return settings->disk_images(); }}),
      history::history_places([](const Message& m) { return render(m); }),
      history::snapshot_places(),
      history::package_places(),
  };
}

}  // namespace quendral
