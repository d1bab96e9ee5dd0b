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
#include <string>
#include <vector>

#include "core/archive/extraction_call.h"

namespace quendral {

// `image`: an image archive or an OCI layout's "index.json". A name that is
// no UTF-8 is selected by the name the listing shows (U+FFFD for what is
// broken, or its bytes where another would list alike: with_listed_names)
// and comes out under the bytes its layer holds, as tar writes it; a link
// that comes out as a link leads to the bytes its layer gives.
Status extract_image_road(const std::filesystem::path& image, ExtractionCall& call);

// The name each of `members` (listed names) of the image comes out under by
// itself: the last piece of its stored path, or of that of the first entry
// below it (a folder no layer holds an entry of its own for); the last
// listed piece where none is found. The image's tree is read only when a
// listed name holds a U+FFFD.
Result<std::vector<std::string>> image_member_file_names(const std::filesystem::path& image,
                                                         const std::vector<std::string>& members);

}  // namespace quendral
