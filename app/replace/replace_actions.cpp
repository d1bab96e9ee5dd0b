/*
 * Binds Action::Replace to start_replace, which opens the dialog.
 */
#include "app/replace/replace_actions.h"

#include "app/commands/screen_actions.h"
#include "app/replace/replace_start.h"

namespace quendral {

void add_replace_actions() { add_action_handler(Action::Replace, start_replace); }

}  // namespace quendral
