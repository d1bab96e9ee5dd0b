#pragma once
// What calibre leaves in a conversion folder, read back: the book's title
// and author (the title from the EPUB itself when calibre's listing has
// none), the EPUB and the cover.

#include <filesystem>
#include <optional>

#include "core/tools/calibre_output.h"

namespace quendral {

struct CalibreOutput {
  CalibreMeta meta;
  std::filesystem::path epub;                 // the folder's out.epub
  std::optional<std::filesystem::path> cover;  // cover.jpg when it is not empty
};

// None when the folder holds no out.epub that is a regular file.
std::optional<CalibreOutput> read_calibre_output(const std::filesystem::path& folder);

}  // namespace quendral
