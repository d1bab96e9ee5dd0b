#pragma once
// Cutting UTF-8 text to a byte budget without splitting a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

// `at` (at most the text's length) moved back to the start of the
// character that holds it: at most three bytes back.
inline std::size_t utf8_cut(std::string_view text, std::size_t at) {
  for (int back = 0; back < 3 && at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
       ++back)
    --at;
  return at;
}

// Appends as much of `piece` as keeps `out` within `most` bytes.
inline void append_within(std::string& out, std::string_view piece, std::size_t most) {
  if (out.size() >= most) return;
  const std::size_t room = most - out.size();
  out.append(piece.substr(0, piece.size() <= room ? piece.size() : utf8_cut(piece, room)));
}

}  // namespace quendral
