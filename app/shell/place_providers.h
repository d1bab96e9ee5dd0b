#pragma once
// The one list of the place providers of the feature folders, registered
// with the place registry at start-up (the built-in ones of core/places are
// there already).

namespace quendral {

// Registers them once; later calls do nothing.
void register_place_providers();

}  // namespace quendral
