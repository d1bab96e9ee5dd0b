#pragma once
// A container image opened from an OCI image layout (its "index.json"), an
// OCI image archive or a docker image archive: its names, the platforms on
// offer, the layers of the manifest chosen for this machine (linux/amd64)
// and its configuration. Nothing of an image is written, and no engine runs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/archive/image_source.h"

namespace quendral {

inline constexpr std::size_t kImageLayerLimit = 256;
inline constexpr std::size_t kImageDescriptorLimit = 1024;
inline constexpr std::size_t kImageIndexDocuments = 256;
inline constexpr int kImageIndexDepth = 4;

struct ImageLayer {
  std::string member;      // the blob's member name in the source
  std::uint64_t size = 0;  // as stored
};

struct ContainerImage {
  std::vector<std::string> names;
  std::vector<std::string> platforms;  // two or more, or none
  std::vector<ImageLayer> layers;      // base layer first
  std::shared_ptr<const nlohmann::json> config;  // null JSON when the manifest names none
  std::string format;                  // "OCI" or "docker-archive"
  ImageSource source;
};

// None: the file is no container image.
Result<std::optional<ContainerImage>> open_container_image(const std::filesystem::path& path);

// "os/architecture[/variant]"; none when either is missing or "unknown".
std::optional<std::string> platform_text(const nlohmann::json& platform);
// "blobs/<algorithm>/<hex>" of a sha256 or sha512 digest.
std::optional<std::string> blob_path_of_digest(const std::string& digest);
// The string items of an array.
std::vector<std::string> json_string_list(const nlohmann::json& value);

}  // namespace quendral
