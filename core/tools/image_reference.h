#pragma once
// Container image references as the user sees them: the images are pinned
// by digest ("repository:tag@sha256:…"), and the digest is never shown.

#include <string_view>

namespace quendral {

// Everything before the first "@", or the whole reference when it has none.
std::string_view image_ref_without_digest(std::string_view reference);

}  // namespace quendral
