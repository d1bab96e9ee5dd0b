#pragma once
// The App's looks: the configuration as it was loaded, and what it decides
// about the screen and the keys (the theme, the glyphs, the key map).

#include "core/config/config.h"
#include "core/config/glyphs.h"
#include "core/config/key_map.h"
#include "core/config/theme.h"

namespace quendral {

struct Looks {
  // The theme the configuration names (else the built-in "nc") and its
  // glyphs.
  Looks(Config config, KeyMap key_map);
  Looks() : Looks(default_config(), KeyMap{}) {}

  Config config;
  Theme theme;
  Glyphs glyphs;
  KeyMap key_map;
};

}  // namespace quendral
