/*
 * Ties three actions to the one find dialog, each opening it with its own query kind; the handlers
 * run when their action is called.
 */
#include "app/find/find_actions.h"

#include "app/commands/screen_actions.h"
#include "app/find/find_dialog.h"

namespace quendral {

void add_find_actions() {
  add_action_handler(Action::Search, [](App& app) { open_find_dialog(app, QueryKind::All); });
  add_action_handler(Action::SearchText, [](App& app) { open_find_dialog(app, QueryKind::InFiles); });
  add_action_handler(Action::Ask, [](App& app) { open_find_dialog(app, QueryKind::Ask); });
}

}  // namespace quendral
