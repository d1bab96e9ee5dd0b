#pragma once
// The character a key types, for every screen that takes text.

#include <optional>

#include "core/config/key_chord.h"

namespace quendral {

// The character a key types, or none: a character key without Ctrl and
// Alt (Shift turns a to z into capitals), or with Ctrl and Alt together
// when it is not an ASCII letter or digit and not a control character.
std::optional<char32_t> typed_character(const KeyChord& key);

}  // namespace quendral
