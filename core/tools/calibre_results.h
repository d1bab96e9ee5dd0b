#pragma once
// What calibre leaves in a conversion folder, read back: the book's title
// and author, the EPUB and the cover; the free
// name of a converted copy beside the book; and the cache folder the
// e-book view keeps its conversions in.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/tools/calibre_output.h"

namespace quendral {

struct CalibreOutput {
  CalibreMeta meta;
  std::filesystem::path epub;                 // the folder's out.epub
  std::optional<std::filesystem::path> cover;  // cover.jpg when it is not empty
};

// None when the folder holds no out.epub that is a regular file.
std::optional<CalibreOutput> read_calibre_output(const std::filesystem::path& folder);

// "STEM.EXT" beside the book; when that exists "STEM 2.EXT", "STEM 3.EXT"
// and so on: the first that does not exist now.
std::filesystem::path converted_copy_path(const std::filesystem::path& book, std::string_view extension);

// (cache)/quendral/previews, not created here; none without a cache folder.
std::optional<std::filesystem::path> previews_dir();

}  // namespace quendral
