// Searchable copies and cached e-books as their jobs make them, for
// bench/searchable.sh:
//   quendral_searchable_driver pdf PDF    makes PDF's searchable copy with the
//                                         installed ocrmypdf, prints its path
//   quendral_searchable_driver book BOOK  reads BOOK for the viewer twice
//                                         (calibre from PATH) and prints the
//                                         milliseconds of the second, cached look

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/extract/ebook_reading.h"
#include "core/extract/ocr_languages.h"
#include "core/platform/find_program.h"
#include "core/tools/searchable_pdf.h"

int main(int argc, char** argv) {
  using namespace quendral;
  namespace fs = std::filesystem;
  if (argc != 3 || (std::strcmp(argv[1], "pdf") != 0 && std::strcmp(argv[1], "book") != 0)) {
    std::fprintf(stderr, "usage: %s pdf PDF | book BOOK\n", argv[0]);
    return 2;
  }
  PreviewConfig preview = default_preview_config();
  preview.container = "off";
  if (std::strcmp(argv[1], "book") == 0) {
    preview.ebooks = true;
    auto quiet = [](const Message&) {};
    if (!read_ebook_for_view(preview, argv[2], quiet)) return 1;
    const auto began = std::chrono::steady_clock::now();
    Result<fs::path> again = read_ebook_for_view(preview, argv[2], quiet);
    const auto took = std::chrono::steady_clock::now() - began;
    if (!again) return 1;
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(took).count());
    return 0;
  }
  const StopFlag stop;
  SearchableSinks sinks;
  sinks.status = [](const Message&) {};
  sinks.languages = [](bool) {
    const std::optional<fs::path> tesseract = find_program("tesseract");
    return tesseract ? installed_ocr_languages(*tesseract) : std::string("eng");
  };
  std::vector<Result<fs::path>> made = make_pdfs_searchable(preview, {fs::path(argv[2])}, stop, sinks);
  if (made.size() != 1 || !made.front()) {
    std::fprintf(stderr, "no copy: %s\n", made.empty() ? "" : made.front().error().debug_text().c_str());
    return 1;
  }
  std::printf("%s\n", made.front()->c_str());
  return 0;
}
