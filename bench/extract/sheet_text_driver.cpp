// Reads one workbook into text the way the indexer does (a sink with a
// consumer, so the whole workbook is read) and writes the text to standard
// output, for bench/sheet_text.sh. With --preview the sink has no consumer
// and holds at most the document cap, as a preview's does.

#include <cstdio>
#include <cstring>
#include <string>

#include "core/extract/extract_xls.h"
#include "core/extract/text_sink.h"

int main(int argc, char** argv) {
  using namespace quendral;
  const bool preview = argc == 3 && std::strcmp(argv[1], "--preview") == 0;
  if (argc != 2 && !preview) {
    std::fprintf(stderr, "usage: %s [--preview] WORKBOOK\n", argv[0]);
    return 2;
  }
  TextSink sink;
  if (!preview) sink.consumer = [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); };
  if (!extract_xls(argv[argc - 1], UINT64_MAX, sink)) {
    std::fprintf(stderr, "not a workbook: %s\n", argv[argc - 1]);
    return 1;
  }
  text_sink_finish(sink);
  std::fwrite(sink.text.data(), 1, sink.text.size(), stdout);
  return 0;
}
