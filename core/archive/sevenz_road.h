#pragma once
// Unpacking the selected members of a 7z archive (also split into parts,
// also with a password): one named file decodes only the solid block that
// holds it and stops after it.

#include <filesystem>

#include "core/archive/extraction_call.h"

namespace quendral {

Status extract_sevenz_road(const std::filesystem::path& archive, ExtractionCall& call);

// Seconds since 1970 of a stored Windows file time; 0 (no time) for one
// at or before 1970.
std::int64_t sevenz_unix_time(std::uint64_t ticks);

}  // namespace quendral
