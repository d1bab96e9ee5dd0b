// Fuzzes the workbook and presentation readers over compound files and ZIP
// packages: every input ends, and the text a sink holds never passes the
// document cap by more than the separators written behind it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/extract/extract_slides.h"
#include "core/extract/extract_xls.h"
#include "core/extract/text_sink.h"
#include "tests/fuzz/memory_file.h"

namespace {

void check(const quendral::TextSink& sink) {
  if (sink.text.size() > quendral::DOCUMENT_TEXT_CAP + 2) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const MemoryFile file(data, size);
  if (!file.ok()) return 0;
  const std::string& path = file.path();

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
