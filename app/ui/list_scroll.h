#pragma once
// Scrolling a list of lines by the keys every list dialog shares: Up and
// Down by one line, Page Up and Page Down by ten, never past the last line.

#include <cstddef>

#include "core/config/key_chord.h"

namespace quendral {

// Moves `scroll` for the key; false (and nothing moved) for any other key.
inline bool scroll_list_key(ChordKey::Kind kind, std::size_t& scroll, std::size_t lines) {
  using K = ChordKey::Kind;
  if (kind == K::Up || kind == K::PageUp) {
    const std::size_t step = kind == K::Up ? 1 : 10;
    scroll = scroll > step ? scroll - step : 0;
    return true;
  }
  if (kind == K::Down || kind == K::PageDown) {
    const std::size_t step = kind == K::Down ? 1 : 10;
    const std::size_t last = lines == 0 ? 0 : lines - 1;
    scroll = scroll + step < last ? scroll + step : last;
    return true;
  }
  return false;
}

}  // namespace quendral
