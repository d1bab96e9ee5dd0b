#pragma once
// What a picture file is, told from its header without decoding a pixel:
// the format's name, the size in pixels, the colours, the pages of a TIFF and
// the layers of a Photoshop document, as the lines the properties list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/places/fact_row.h"

namespace quendral {

// The facts of a picture of a format the picture loader reads by its name,
// confirmed by its signature; none for any other file, and for one whose
// header cannot be read.
std::optional<std::vector<FactRow>> picture_facts(const std::string& path);

// Whether `name` names a picture: a format of the picture loader, or the
// extensions jpg, jpeg, png, gif, bmp, svg, webp and avif, in any case.
bool is_picture_name(const std::string& name);

class RegularFile;

// The offsets of the directories of a TIFF file, in the order of their
// chain; the walk stops at a loop, an offset outside the file, a failed read
// or after 1,000 directories.
std::vector<std::uint64_t> tiff_page_offsets(const RegularFile& file);

}  // namespace quendral
