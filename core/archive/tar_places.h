#pragma once
// The archive place provider: every path that runs through an archive file.
// Folders inside tar (of every compression), zip, 7z and mbox archives are
// listed here from the archive's listing; the tar family is also written and
// unpacked here. The other kinds are known by their names
// (core/places/archive_suffixes.h), so that their read-only refusals hold,
// until a provider of their own is registered before this one.

#include <memory>

#include "core/places/place_provider.h"

namespace quendral {

std::shared_ptr<const PlaceProvider> tar_places();

}  // namespace quendral
