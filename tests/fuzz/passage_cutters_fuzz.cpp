// The passage cutters over any text: the prose cut never hands on a passage
// over 1,200 bytes or of broken UTF-8, and the code cut's pieces cover every
// line once and in order. The first byte picks the cut and its options.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/utf8.h"
#include "core/code/code_passages.h"
#include "core/meaning/passages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string text =
      quendral::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  if ((options & 1) == 0) {
    for (const quendral::Passage& p : quendral::split_text_into_passages(text, (options & 2) != 0)) {
      if (p.text.size() > quendral::kPassageBytes) std::abort();
      if (!quendral::is_valid_utf8(p.text) || !quendral::is_valid_utf8(p.heading)) std::abort();
    }
    return 0;
  }
  quendral::CommentStyle style;
  style.c_comments = (options & 2) != 0;
  style.hash_comments = (options & 4) != 0;
  style.dash_comments = (options & 8) != 0;
  style.semicolon_comments = (options & 16) != 0;
  style.single_quote_strings = (options & 32) != 0;
  const std::vector<quendral::CodeLine> lines = quendral::scan_code_lines(text, style);
  std::vector<quendral::CodePiece> pieces;
  quendral::split_code_into_passages(lines, 0, lines.size(), std::string(), pieces);
  std::size_t next = 0;
  for (const quendral::CodePiece& piece : pieces) {
    if (piece.first_line != next || piece.end_line <= piece.first_line) std::abort();
    next = piece.end_line;
  }
  if (next != lines.size()) std::abort();
  for (const quendral::CodeLine& line : lines)
    if (line.depth < 0) std::abort();
  return 0;
}
