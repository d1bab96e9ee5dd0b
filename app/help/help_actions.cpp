/*
 * Registers the handlers that put the keys help or an unfiltered features overlay in the modal
 * slot, and installs the overlay's opener in the hook for other screens.
 */
#include "app/help/help_actions.h"

#include "app/commands/dialog_keys.h"
#include "app/commands/screen_actions.h"
#include "app/help/features_overlay.h"
#include "app/help/keys_help.h"
#include "app/shell/app.h"
#include "app/shell/screens.h"

namespace quendral {

void add_help_actions() {
  add_action_handler(Action::Help, [](App& app) { app.screens().modal.emplace(modal::KeysHelp{0}); });
  add_action_handler(Action::Features, [](App& app) { open_features_overlay(app, "", nullptr); });
  features_overlay_hook.install(open_features_overlay);
}

}  // namespace quendral
