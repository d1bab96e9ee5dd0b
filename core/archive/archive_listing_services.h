#pragma once
// The archive services of the item operations and the panels, read through
// this folder: listings through the shared in-memory cache, the remembered
// passwords, and nested archives found by their listing.

#include <memory>

#include "core/places/place_services.h"

namespace quendral {

std::shared_ptr<ArchiveServices> archive_listing_services();

}  // namespace quendral
