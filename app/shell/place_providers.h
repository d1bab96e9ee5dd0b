#pragma once
// The one list of the place providers, one per kind of place: archives,
// repository histories, ZFS snapshots and package file lists (plain folders
// are built in). The program builds it once at start and hands it to the
// place registry (install_program_hooks, app/program/program_hooks.h).

#include <memory>
#include <vector>

#include "core/places/place_provider.h"

namespace quendral {

class RunningSettings;

// The providers as the program builds them, each given what it reads of
// the settings the program runs with.
std::vector<std::shared_ptr<const PlaceProvider>> program_place_providers(
    std::shared_ptr<const RunningSettings> settings);

}  // namespace quendral
