#include "core/tools/calibre_results.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "core/base/utf8.h"
#include "core/tools/copy_stem.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace fs = std::filesystem;

std::optional<CalibreOutput> read_calibre_output(const fs::path& folder) {
  CalibreOutput output;
  output.epub = folder / "out.epub";
  struct stat st {};
  if (::stat(output.epub.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream listing(folder / "meta.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(listing)), std::istreambuf_iterator<char>());
  output.meta = parse_calibre_meta(text);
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
