#pragma once
// The name under which an action is shown: in menus, dialog titles, the
// commands list, the key bar, the settings and help screens and job texts.

#include <string>

#include "core/config/action.h"

namespace quendral {

// The action's label in the UI language, from the catalog key "action."
// and the action's name ("Open" for `open`). It never carries a key.
std::string action_label(Action action);

}  // namespace quendral
