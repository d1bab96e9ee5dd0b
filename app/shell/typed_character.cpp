/*
 * Decides from a chord's kind and modifiers whether it types text; Ctrl or Alt alone falls through
 * to none.
 */
#include "app/shell/typed_character.h"

namespace quendral {

std::optional<char32_t> typed_character(const KeyChord& key) {
  using K = ChordKey::Kind;
  if (key.key.kind != K::Char) return std::nullopt;
  char32_t c = key.key.code;
  if (!key.ctrl && !key.alt) {
    // Shift with 'q' (0x71) gives 0x71 - 0x61 + 0x41 = 0x51, 'Q'.
    if (key.shift && c >= U'a' && c <= U'z') return c - U'a' + U'A';
    return c;
  }
  if (key.ctrl && key.alt) {
    bool ascii_alnum = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    if (ascii_alnum || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return std::nullopt;
    return c;
  }
  return std::nullopt;
}

}  // namespace quendral
