// Random editing on the built-in editor's buffer: every position stays on
// a line and on a character boundary, and undoing everything gives back the
// text the buffer was built from (redoing it all then gives back the text
// with every edit in it).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "core/base/utf8.h"
#include "core/edit/edit_buffer.h"

namespace {

using quendral::EditBuffer;
using quendral::TextPosition;

void check_position(const EditBuffer& b, const TextPosition& p) {
  if (p.line >= b.line_count()) std::abort();
  const std::string& line = b.lines()[p.line];
  if (p.offset > line.size()) std::abort();
  if (p.offset < line.size() && (static_cast<unsigned char>(line[p.offset]) & 0xC0) == 0x80) std::abort();
}

void check(const EditBuffer& b) {
  if (b.line_count() == 0) std::abort();
  check_position(b, b.cursor());
  if (b.anchor()) check_position(b, *b.anchor());
  for (const std::string& line : b.lines())
    if (!quendral::is_valid_utf8(line) || line.find('\n') != std::string::npos) std::abort();
}

std::string text_of(FuzzedDataProvider& in, std::size_t longest) {
  return quendral::to_valid_utf8(in.ConsumeRandomLengthString(longest));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string start = text_of(in, 256);
  EditBuffer b(start);
  check(b);
  for (int step = 0; step < 400 && in.remaining_bytes() > 0; ++step) {
    const bool extend = in.ConsumeBool();
    switch (in.ConsumeIntegralInRange(0, 19)) {
      case 0: b.insert_text(text_of(in, 12)); break;
      case 1: b.insert_newline_keep_indent(); break;
      case 2: b.delete_forward(); break;
      case 3: b.delete_backward(); break;
      case 4: (void)b.cut_selection(); break;
      case 5: b.move_left(extend); break;
      case 6: b.move_right(extend); break;
      case 7: b.move_word(in.ConsumeBool(), extend); break;
      case 8: b.move_lines(in.ConsumeIntegralInRange(-5, 5), extend); break;
      case 9: b.move_to_line_start(extend); break;
      case 10: b.move_to_line_end(extend); break;
      case 11: b.move_to_document_edge(in.ConsumeBool(), extend); break;
      case 12: b.undo_edit(); break;
      case 13: b.redo_edit(); break;
      case 14: b.select_all(); break;
      case 15: b.go_to_line(in.ConsumeIntegralInRange<std::uint64_t>(0, 40)); break;
      case 16: {
        const std::string search = text_of(in, 4);
        b.replace_all_in_editor(search, text_of(in, 6));
        break;
      }
      case 17: b.select_next_match(text_of(in, 4)); break;
      case 18: b.mark_saved(); break;
      default: {
        std::string typed;
        quendral::append_utf8(typed, in.ConsumeIntegralInRange<char32_t>(0x20, 0x2FF));
        b.insert_text(typed);
        break;
      }
    }
    check(b);
    (void)b.take_first_changed_line();
    // Replacing a text by a longer one that holds it, again and again, grows
    // the buffer (and its undo steps) geometrically: past 16 KiB the run
    // proves nothing more, and every step's check of all lines would only
    // cost time.
    std::size_t bytes = 0;
    for (const std::string& line : b.lines()) bytes += line.size() + 1;
    if (bytes > (16u << 10)) break;
  }
  while (b.redo_edit()) check(b);
  const std::string furthest = b.text();
  while (b.undo_edit()) check(b);
  if (b.text() != start) std::abort();
  while (b.redo_edit()) check(b);
  if (b.text() != furthest) std::abort();
  return 0;
}
