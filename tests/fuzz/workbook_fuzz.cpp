// Fuzzes the workbook and presentation readers over compound files and ZIP
// packages: every input ends, and the text a sink holds never passes the
// document cap by more than the separators written behind it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/extract/extract_slides.h"
#include "core/extract/extract_xls.h"
#include "core/extract/text_sink.h"

namespace {

std::string scratch_path() { return "/tmp/quendral-workbook-fuzz-" + std::to_string(::getpid()); }

void check(const quendral::TextSink& sink) {
  if (sink.text.size() > quendral::DOCUMENT_TEXT_CAP + 2) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  static const std::string path = scratch_path();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  TextSink preview;
  extract_xls(path, UINT64_MAX, preview);
  check(preview);
  TextSink indexed;
  std::size_t handed = 0;
  indexed.consumer = [&](std::string_view piece) { handed += piece.size(); };
  extract_xls(path, UINT64_MAX, indexed);
  check(indexed);
  text_sink_finish(indexed);
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    TextSink slides;
    extract_slides(path, UINT64_MAX, PRESENTATION_PREVIEW_BUDGET, slides);
    check(slides);
  }
  return 0;
}
