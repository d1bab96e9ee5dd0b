#pragma once
// Copying out of a container image: the members come from the merged file
// tree a container would see, not from the raw tars of its layers. Folders
// are made at once; each wanted file's bytes are read from the layer that
// holds them, every layer at most once and only as far as its last wanted
// member; a member wanted at several places is read once and copied on.
// A symbolic link of the image comes out as the link, after the files,
// where its target stays inside the destination (left out and counted
// otherwise), and nothing is written below it.

#include <filesystem>

#include "core/archive/extraction_call.h"

namespace quendral {

// `image`: an image archive or an OCI layout's "index.json".
Status extract_image_road(const std::filesystem::path& image, ExtractionCall& call);

}  // namespace quendral
