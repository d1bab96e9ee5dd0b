#pragma once
// An e-book calibre reads, as text for the viewer: converted once per
// book into a private cache folder (named by the book's path, size and
// time), so that a second look at the unchanged book is immediate. A
// folder whose conversion did not finish (".making" still in it) is
// converted again.

#include <filesystem>

#include "core/base/result.h"
#include "core/config/preview_config.h"
#include "core/tools/calibre.h"

namespace quendral {

// The book's text file ("book.txt" in its cache folder), made on the first
// call. Reading cannot be stopped: it ends at its deadline.
Result<std::filesystem::path> read_ebook_for_view(const PreviewConfig& config, const std::filesystem::path& book,
                                                  const CalibreStatus& status);

// Whether the book's text waits in its cache folder: calibre's output is
// there and its conversion finished, so that a reading runs no calibre.
bool ebook_text_cached(const std::filesystem::path& book);

// The cache folder of the book as it is now; none without its facts or a
// cache folder.
std::optional<std::filesystem::path> ebook_cache_folder(const std::filesystem::path& book);

}  // namespace quendral
