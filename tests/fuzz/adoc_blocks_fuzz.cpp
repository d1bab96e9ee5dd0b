// Fuzzes the search for diagram blocks in an AsciiDoc document: any text
// ends, every block lies inside the document in order, and a document whose
// blocks are not drawn comes back byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/tools/adoc_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto lines = document_lines(text);
  const auto blocks = find_diagram_blocks(lines);
  std::size_t after = 0;
  for (const DiagramBlock& b : blocks) {
    if (b.attribute_line < after || b.closing_line <= b.attribute_line || b.closing_line >= lines.size()) std::abort();
    after = b.closing_line + 1;
  }
  if (write_drawn_document(lines, blocks, {}) != text) std::abort();
  if (!blocks.empty()) {
    std::vector<std::string> drawn(blocks.size(), "<svg/>");
    (void)write_drawn_document(lines, blocks, drawn);
  }
  return 0;
}
