#pragma once
// The one way to an opened container image, and the test whether a file is
// one: the answers for the 32 paths opened last, negative ones included,
// kept while the file's size and modification time stay the same.

#include <filesystem>
#include <memory>

#include "core/archive/container_image.h"

namespace quendral {

using SharedImage = std::shared_ptr<const ContainerImage>;

inline constexpr std::size_t kImagesKept = 32;

// Null: the file is no container image. Callable from any thread; no lock
// is held while the file is read.
Result<SharedImage> opened_container_image(const std::filesystem::path& path);

// The answer kept for `path` while the file stays the same, found without
// reading the file (only its size and time are looked at): none when the
// file has not been opened yet, has changed since, or cannot be looked at.
std::optional<SharedImage> kept_container_image(const std::filesystem::path& path);

// Paths compared by their components: "a//b", "a/./b" and "a/b/" are "a/b".
bool same_image_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The modification stamp both image caches compare: size and time.
struct ImageFileStamp {
  std::uint64_t size = 0;
  std::optional<std::pair<std::int64_t, std::uint32_t>> modified;
  bool operator==(const ImageFileStamp&) const = default;
};
Result<ImageFileStamp> image_file_stamp(const std::filesystem::path& path);

}  // namespace quendral
