#pragma once
// The one list of the place providers, one per kind of place, built once at
// start and handed to the place registry: archives, repository histories,
// ZFS snapshots and package file lists (plain folders are built in).

#include <memory>
#include <vector>

#include "core/places/place_provider.h"

namespace quendral {

// The providers as the program builds them, each given what it reads of
// the user's settings.
std::vector<std::shared_ptr<const PlaceProvider>> program_place_providers();

// Registers them, and the index's archive lister, once; later calls do
// nothing.
void register_place_providers();

}  // namespace quendral
