#pragma once
// The actions that open the keys help and the features overlay, added to
// the commands' table at start, and the overlay F1 opens over a screen
// (the hook "commands.features_overlay", app/commands/dialog_keys.h).

namespace quendral {

void add_help_actions();

}  // namespace quendral
