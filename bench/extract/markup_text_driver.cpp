// Reads one web page or e-book into text the way the indexer does (a sink
// with a consumer) and writes the text to standard output, for
// bench/markup_text.sh.

#include <cstdio>
#include <string>

#include "core/extract/epub_text.h"
#include "core/extract/text_sink.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PAGE\n", argv[0]);
    return 2;
  }
  TextSink sink;
  sink.consumer = [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); };
  if (!extract_epub(argv[1], sink)) {
    std::fprintf(stderr, "not a page or book: %s\n", argv[1]);
    return 1;
  }
  text_sink_finish(sink);
  std::fwrite(sink.text.data(), 1, sink.text.size(), stdout);
  if (sink.over_time) std::fprintf(stderr, "stopped at the time budget\n");
  return 0;
}
