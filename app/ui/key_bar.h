#pragma once
// The key bar at the foot of the screen: the function keys F1 to F10 (F11
// and F12 when bound) with the labels of their actions, sharing the row. A
// key whose action is not available here counts as unbound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "core/config/action_availability.h"
#include "core/config/key_map.h"
#include "core/config/theme.h"

namespace quendral {

struct KeyBarKey {
  uint8_t number = 0;  // 1 to 12
  std::string label;   // empty when the key runs no action
};

// The keys shown for a key map, in order, with their labels.
std::vector<KeyBarKey> key_bar_keys(const KeyMap& key_map, const ActionAvailability& actions);

// The columns each label gets on a bar `width` columns wide: equal slots when
// every label fits its slot, otherwise the room the numbers leave, shared
// so that short labels stay whole and the longer ones are cut evenly.
std::vector<size_t> key_bar_label_widths(const std::vector<KeyBarKey>& keys, size_t width);

// Draws the key bar into the first row of `band`.
void draw_key_bar(term::Buffer& buffer, const KeyMap& key_map, const ActionAvailability& actions, const Theme& theme,
                  term::Rect band);

}  // namespace quendral
