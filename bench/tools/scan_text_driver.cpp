// Reads one PDF as a scan, the way the indexer reads a PDF without a text
// layer: its first 30 pages rendered by pdftoppm and read by tesseract. No
// PDF parser is installed here, so every PDF takes that path. Writes the
// text to standard output, for bench/tools.sh.
//
//   quendral_scan_text_driver FILE.pdf
//   quendral_scan_text_driver --languages   the "-l" tesseract is given
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/extract/extractor_entries.h"
#include "core/extract/ocr_languages.h"
#include "core/platform/find_program.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.pdf | --languages\n", argv[0]);
    return 2;
  }
  if (std::string_view(argv[1]) == "--languages") {
    const auto tesseract = quendral::find_program("tesseract");
    if (!tesseract) return 1;
    std::printf("%s\n", quendral::installed_ocr_languages(*tesseract).c_str());
    return 0;
  }
  const quendral::EntryText text = quendral::extract_pdf(argv[1], UINT64_MAX);
  if (!text) return 1;
  std::fwrite(text->data(), 1, text->size(), stdout);
  return 0;
}
