#include "app/shell/place_providers.h"

#include <mutex>

#include "core/archive/tar_places.h"
#include "core/history/history_place_providers.h"
#include "core/i18n/render.h"
#include "core/places/place_registry.h"

namespace quendral {

void register_place_providers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A new kind of place: its provider, one line here.
    add_place_provider(tar_places());
    for (auto& provider : history::repository_place_providers([](const Message& m) { return render(m); }))
      add_place_provider(std::move(provider));
  });
}

}  // namespace quendral
