#pragma once
// The built-in container image of each tool engine: its reference by tag,
// the digest of its published build once a maintainer has pinned it, and
// its sizes. Only a pinned row becomes a default image: a reference by tag
// alone could pull any build, so without a digest the user names the image.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quendral {

// One tool image. `reference` names the image by tag; `digest` is the
// published build's sha256 (64 hex digits) once a maintainer has pinned it
// (scripts/pin-images.sh), empty until then. `gxps` has no image at all.
struct PinnedImage {
  std::string_view engine;
  std::string_view reference;
  std::string_view digest;
  std::uint32_t download_mb = 0;
  std::uint32_t disk_mb = 0;
};

// The 22 rows, in their fixed order.
std::span<const PinnedImage> pinned_images();

// "reference@sha256:digest" for an engine whose image has a known digest;
// none for an unknown engine, one without an image, or one not pinned yet.
// Only such references run without the user naming an image.
std::optional<std::string> pinned_reference(std::string_view engine);

// The built-in reference by tag (no digest); empty for an unknown engine and
// for one without an image.
std::string_view builtin_image_tag(std::string_view engine);

}  // namespace quendral
