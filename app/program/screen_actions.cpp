/*
 * Gathers the actions of the screen folders by calling one add function for each.
 */
#include "app/program/screen_actions.h"

#include "app/attributes/attributes_actions.h"
#include "app/boards/board_actions.h"
#include "app/compare/compare_actions.h"
#include "app/editor/editor_actions.h"
#include "app/find/find_actions.h"
#include "app/git_config/git_config_actions.h"
#include "app/help/help_actions.h"
#include "app/replace/replace_actions.h"
#include "app/settings/settings_actions.h"
#include "app/space/space_actions.h"
#include "app/viewer/viewer_actions.h"
#include "app/virus_scan/virus_scan_command.h"

namespace quendral {

// Holds no guard of its own against a second call: install_program_hooks runs it inside
// std::call_once, after the place providers are added. A new screen folder needs its include above
// and its call here.
void install_screen_actions() {
  // One line a screen folder.
  add_attributes_actions();
  add_board_actions();
  add_compare_actions();
  add_editor_actions();
  add_find_actions();
  add_git_config_actions();
  add_help_actions();
  add_replace_actions();
  add_settings_actions();
  add_space_actions();
  add_viewer_actions();
  add_virus_scan_actions();
}

}  // namespace quendral
