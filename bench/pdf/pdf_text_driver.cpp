// The text layer of one PDF file, as the program reads it, written to
// standard output: for bench/pdf_text.sh, which times it beside pdftotext.
//
//   quendral_pdf_text_driver FILE

#include <cstdio>
#include <limits>

#include "core/pdf/extract_pdf_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const quendral::pdf::TextPieceFn on_text = [](std::string_view piece) {
    std::fwrite(piece.data(), 1, piece.size(), stdout);
    return true;
  };
  const bool read = quendral::pdf::extract_pdf_text(argv[1], std::numeric_limits<std::uint64_t>::max(), on_text);
  return read ? 0 : 1;
}
