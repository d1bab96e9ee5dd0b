#pragma once
// The providers the registry holds from the start: plain folders, and the
// places known by their names until their own providers come: ZFS
// snapshots, package file lists and repository histories. Each answers
// through the installed history services (core/places/place_services.h).

#include <memory>

#include "core/places/place_provider.h"

namespace quendral {

std::shared_ptr<const PlaceProvider> plain_folder_places();
std::shared_ptr<const PlaceProvider> snapshot_places();
std::shared_ptr<const PlaceProvider> package_places();
std::shared_ptr<const PlaceProvider> history_places();

}  // namespace quendral
