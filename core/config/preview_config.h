#pragma once
// The [preview] table: how outside tools for previews, conversions, exports
// and scans are run, and which container image serves each tool.

#include <cstdint>
#include <map>
#include <string>

namespace quendral {

// Image key -> pinned image reference (repository, tag and sha256 digest),
// for the built-in images whose digest is known; a key without an entry has
// no image until the user names one.
const std::map<std::string, std::string>& pinned_preview_images();

struct PreviewConfig {
  std::string prefer = "auto";
  // Tool-kind id -> "local", "container" or "off"; other texts count as no entry.
  std::map<std::string, std::string> tools;
  std::string container = "auto";
  std::map<std::string, std::string> images = pinned_preview_images();
  std::uint64_t timeout = 120;  // seconds
  bool latex_auto = true;
  std::string image_updates = "off";
  bool image_prune = false;
  bool ebooks = false;
  bool drawio = false;
  bool virus_scan = false;

  bool operator==(const PreviewConfig&) const = default;
};

PreviewConfig default_preview_config();

// Adds every pinned image key that `images` lacks. Entries already present
// stay as they are, an empty reference and keys of the user's own included.
void complete_preview_images(std::map<std::string, std::string>& images);

}  // namespace quendral
