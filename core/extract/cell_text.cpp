#include "core/extract/cell_text.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/byte_words.h"
#include "core/text/utf8_cut.h"

namespace quendral {
namespace {

// The length of the control character at `s[i]`: one byte below U+0020 or
// U+007F, two bytes for U+0080 to U+009F; 0 for any other character.
std::size_t control_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return 2;
  return 0;
}

// Whether one of the eight bytes of `word` is below 0x20, 0x7F or 0xC2
// (the lead byte of U+0080 to U+00BF): only then are they looked at one
// by one.
bool may_hold_control(std::uint64_t word) {
  using namespace byte_words;
  return (below(word, 0x20) | equal(word, 0x7F) | equal(word, 0xC2)) != 0;
}

}  // namespace

void push_cell_text(TextSink& sink, std::string_view text) {
  const std::size_t room = text_sink_room(sink);
  if (text.size() > room) {
    sink.cut = true;
    text = text.substr(0, utf8_cut(text, room));
  }
  if (text.empty()) return;
  // With its control characters made spaces a cell holds no line break:
  // the tab and the cell go in without a hand-over to look for.
  if (sink.last_char && *sink.last_char != U'\n') sink.text.push_back('\t');
  std::size_t i = 0;
  for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
    word = byte_words::load(text.data() + i);
    if (may_hold_control(word)) break;
  }
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || (c == 0xC2 && control_length(text, i) != 0)) break;
    ++i;
  }
  if (i == text.size()) {
    text_sink_push_unbroken(sink, text);
    return;
  }
  std::string clean(text.substr(0, i));
  while (i < text.size()) {
    const std::size_t n = control_length(text, i);
    if (n == 0) {
      clean += text[i++];
    } else {
      clean += ' ';
      i += n;
    }
  }
  text_sink_push_unbroken(sink, clean);
}

}  // namespace quendral
