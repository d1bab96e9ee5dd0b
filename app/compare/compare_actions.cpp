/*
 * Binds the file and folder comparing commands to their actions and installs compare_shown_again
 * in its hook; until this runs, these handlers are not in place.
 */
#include "app/compare/compare_actions.h"

#include "app/commands/job_end_report.h"
#include "app/commands/screen_actions.h"
#include "app/compare/compare_files_command.h"
#include "app/compare/folder_compare_command.h"
#include "app/compare/folder_compare_run.h"

namespace quendral {

void add_compare_actions() {
  add_action_handler(Action::CompareFiles, compare_files_command);
  add_action_handler(Action::CompareFolders, compare_folders_command);
  compare_again_hook.install(compare_shown_again);
}

}  // namespace quendral
