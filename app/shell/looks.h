#pragma once
// The App's looks: the configuration as it was loaded, and what it decides
// about the screen and the keys (the theme, the glyphs, the key map), and
// which actions this build and this machine can carry out.

#include "core/config/action_availability.h"
#include "core/config/config.h"
#include "core/config/glyphs.h"
#include "core/config/key_map.h"
#include "core/config/theme.h"

namespace quendral {

struct Looks {
  // The theme the configuration names (else the built-in "nc") and its
  // glyphs; the actions available as this build and machine have them.
  Looks(Config config, KeyMap key_map);
  Looks() : Looks(default_config(), KeyMap{}) {}

  Config config;
  Theme theme;
  Glyphs glyphs;
  KeyMap key_map;
  ActionAvailability actions;  // what is offered; what is not answers why
};

}  // namespace quendral
