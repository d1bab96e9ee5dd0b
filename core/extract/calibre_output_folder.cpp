/*
 * Gathers a finished conversion from a folder. Only the EPUB is required: a listing that cannot be
 * opened leaves the title to the EPUB, and an absent or empty cover is left out.
 */
#include "core/extract/calibre_output_folder.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/base/utf8.h"
#include "core/extract/epub_text.h"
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
    // Cut to the bytes really read, which may be fewer than the size asked for, so no zero filling
    // reaches the parser.
    listing.resize(read_file_at(*meta, 0, listing.data(), listing.size()));
  }
  output.meta = parse_calibre_meta(listing);
  if (output.meta.title.empty()) output.meta.title = meta_field_text(epub_title(output.epub.string()));
  const fs::path cover = folder / "cover.jpg";
  if (::stat(cover.c_str(), &st) == 0 && st.st_size > 0) output.cover = cover;
  return output;
}

}  // namespace quendral
