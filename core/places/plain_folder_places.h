#pragma once
// The provider the registry holds from the start: plain folders on the
// disk, the place of every path no other provider claims.

#include <memory>

#include "core/places/place_provider.h"

namespace quendral {

std::shared_ptr<const PlaceProvider> plain_folder_places();

}  // namespace quendral
