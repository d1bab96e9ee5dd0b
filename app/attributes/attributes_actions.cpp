/*
 * Ties the Attrs and Flags actions to start_attributes and flags_command, the handlers that run
 * for them.
 */
#include "app/attributes/attributes_actions.h"

#include "app/attributes/attributes_start.h"
#include "app/attributes/flags_start.h"
#include "app/commands/screen_actions.h"

namespace quendral {

void add_attributes_actions() {
  add_action_handler(Action::Attrs, start_attributes);
  add_action_handler(Action::Flags, flags_command);
}

}  // namespace quendral
