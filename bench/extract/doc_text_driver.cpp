// Reads one RTF file or word-processing document into text the way the
// indexer and the search store do, and writes the text to standard output,
// for bench/doc_text.sh.

#include <cstdio>
#include <string>
#include <string_view>

#include "core/extract/extractor_entries.h"
#include "core/extract/text_sink.h"
#include "core/extract/word_document.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.rtf|FILE.odt|FILE.docx\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  if (path.ends_with(".rtf")) {
    const auto text = extract_rtf(path, UINT64_MAX);
    if (!text) return 1;
    std::fwrite(text->data(), 1, text->size(), stdout);
    return 0;
  }
  TextSink sink;
  sink.consumer = [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); };
  if (!extract_word_document(path, UINT64_MAX, sink)) return 1;
  text_sink_finish(sink);
  std::fwrite(sink.text.data(), 1, sink.text.size(), stdout);
  if (sink.over_time) std::fprintf(stderr, "stopped at the time budget\n");
  return 0;
}
