#include "app/compare/compare_actions.h"

#include "app/commands/screen_actions.h"
#include "app/compare/compare_files_command.h"
#include "app/compare/folder_compare_command.h"

namespace quendral {

void add_compare_actions() {
  add_action_handler(Action::CompareFiles, compare_files_command);
  add_action_handler(Action::CompareFolders, compare_folders_command);
}

}  // namespace quendral
