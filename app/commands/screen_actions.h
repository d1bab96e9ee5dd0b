#pragma once
// The actions whose handlers live in a screen's folder above the commands.
// Each such folder adds its handlers at start (install_screen_actions,
// app/program/screen_actions.h), so that the commands never include a
// screen; run_action then finds them as it finds the rows of dispatch.cpp.

#include "app/commands/dispatch.h"
#include "core/config/action.h"

namespace quendral {

// Sets the handler of `action`; called at start, before any key is read.
void add_action_handler(Action action, ActionHandler handler);

}  // namespace quendral
