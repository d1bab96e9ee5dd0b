#include "app/compare/compare_actions.h"

#include "app/commands/screen_actions.h"
#include "app/compare/compare_files_command.h"

namespace quendral {

void add_compare_actions() { add_action_handler(Action::CompareFiles, compare_files_command); }

}  // namespace quendral
