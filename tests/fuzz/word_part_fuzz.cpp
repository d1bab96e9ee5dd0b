// Fuzzes the word-processing walker over any XML, in both dialects: it
// ends, stays within the text cap and writes valid UTF-8, and a style map
// built from the input never loops.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/utf8.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/word_part_walker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size < 1) return 0;
  const WordFormat& format = (data[0] & 1) ? open_document_format() : office_open_xml_format();
  const std::string_view xml(reinterpret_cast<const char*>(data) + 1, size - 1);
  WordStyles styles;
  // The same part twice: the second walk reads with the styles of the first.
  for (int pass = 0; pass < 2; ++pass) {
    SliceTextReader reader(xml);
    TextSink sink;
    walk_word_part(reader, format, sink, styles);
    if (sink.text.size() > DOCUMENT_TEXT_CAP || !is_valid_utf8(sink.text)) std::abort();
  }
  return 0;
}
