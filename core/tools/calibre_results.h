#pragma once
// The free name of a converted copy beside the book, and the cache folder
// the e-book view keeps its conversions in.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// "STEM.EXT" beside the book; when that exists "STEM 2.EXT", "STEM 3.EXT"
// and so on: the first that does not exist now.
std::filesystem::path converted_copy_path(const std::filesystem::path& book, std::string_view extension);

// (cache)/quendral/previews, not created here; none without a cache folder.
std::optional<std::filesystem::path> previews_dir();

}  // namespace quendral
