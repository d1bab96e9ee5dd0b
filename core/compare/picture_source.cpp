/*
 * Passes paths to the picture loader as strings, and answers a format query with the name's own
 * extension, dot included, when a format is found.
 */
#include "core/compare/picture_source.h"

#include "core/pictures/picture_format.h"
#include "core/pictures/picture_loader.h"

namespace quendral {

Result<Picture> load_picture(const std::filesystem::path& path) { return load_picture(path.string()); }

std::optional<std::string> picture_format_of(const std::filesystem::path& path) {
  if (!picture_format_of(path.string())) return std::nullopt;
  return path.extension().string();
}

}  // namespace quendral
