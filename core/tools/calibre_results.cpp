#include "core/tools/calibre_results.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/base/utf8.h"
#include "core/tools/copy_stem.h"
#include "core/platform/program_folders.h"
#include "core/platform/regular_file.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// ebook-meta's listing is short; what a container sends is cut there too.
constexpr std::uint64_t kMetaListingCap = 65536;

}  // namespace

std::optional<CalibreOutput> read_calibre_output(const fs::path& folder) {
  CalibreOutput output;
  output.epub = folder / "out.epub";
  struct stat st {};
  if (::stat(output.epub.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string listing;
  if (Result<RegularFile> meta = open_regular((folder / "meta.txt").string())) {
    listing.resize(static_cast<std::size_t>(std::min<std::uint64_t>(meta->size(), kMetaListingCap)));
    listing.resize(read_file_at(*meta, 0, listing.data(), listing.size()));
  }
  output.meta = parse_calibre_meta(listing);
  const fs::path cover = folder / "cover.jpg";
  if (::stat(cover.c_str(), &st) == 0 && st.st_size > 0) output.cover = cover;
  return output;
}

fs::path converted_copy_path(const fs::path& book, std::string_view extension) {
  const fs::path folder = book.has_parent_path() ? book.parent_path() : fs::path(".");
  const std::string stem = copy_stem(book);
  const std::string ext(extension);
  fs::path candidate = folder / (stem + "." + ext);
  struct stat st {};
  for (unsigned n = 2; ::lstat(candidate.c_str(), &st) == 0 && n < 1000000; ++n)
    candidate = folder / (stem + " " + std::to_string(n) + "." + ext);
  return candidate;
}

std::optional<fs::path> previews_dir() {
  std::optional<fs::path> cache = platform_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "quendral" / "previews";
}

}  // namespace quendral
