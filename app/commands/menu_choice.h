#pragma once
// What choosing a menu entry does. The menu has left the slot already, so a
// dialog that the choice opens is what stays in front.

#include "app/dialogs/menu.h"

namespace quendral {

struct App;

void run_menu_choice(App& app, modal::MenuAction action);

}  // namespace quendral
