/*
 * Binds the GitConfig action to git_config_command, which starts the read behind the view.
 */
#include "app/git_config/git_config_actions.h"

#include "app/commands/screen_actions.h"
#include "app/git_config/git_config_command.h"

namespace quendral {

void add_git_config_actions() { add_action_handler(Action::GitConfig, git_config_command); }

}  // namespace quendral
