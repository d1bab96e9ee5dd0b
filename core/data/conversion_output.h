#pragma once
// What a conversion makes and under which name it lands beside its input:
// the extension of the result, and the first free name for it. A name is
// free only when nothing at all has it, a link included (a dangling one
// too): a result is never put over anything, nor through a link.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/fs/conversion_ops.h"

namespace quendral {

// "gpkg", "geojson" … exactly as written (case and length); none otherwise.
std::optional<GeoTarget> geo_target_from_name(std::string_view name);

// The extension (no dot) of what `op` makes of `input`. `codec` is read
// only for the sound-only operation: the codec of the first sound stream.
std::string conversion_output_extension(const ConversionOp& op, const std::filesystem::path& input,
                                        const std::optional<std::string>& codec);

// The first name beside `input` that nothing has: "movie.mp4", then
// "movie 2.mp4", "movie 3.mp4" …; the input itself is never the output.
std::filesystem::path conversion_output_path(const std::filesystem::path& input, const ConversionOp& op,
                                             const std::optional<std::string>& codec);

}  // namespace quendral
