#include "app/program/screen_actions.h"

#include "app/attributes/attributes_actions.h"
#include "app/git_config/git_config_actions.h"

namespace quendral {

void install_screen_actions() {
  // One line a screen folder.
  add_attributes_actions();
  add_git_config_actions();
}

}  // namespace quendral
