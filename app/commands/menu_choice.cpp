/*
 * Turns a chosen menu entry into work by calling the command that carries it out. The choice
 * arrives as a variant whose alternative says what kind it is and whose fields hold what that
 * command needs, so nothing is asked of the menu itself. Panels, input line and screens are
 * reached through the app passed along. Some choices act at once, such as a status text, while
 * others hand paths or a selection to the functions that start jobs.
 */
#include "app/commands/menu_choice.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/commands/checksum_menus.h"
#include "app/commands/checksum_start.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/dispatch.h"
#include "app/commands/user_menu_commands.h"
#include "app/shell/app.h"
#include "app/shell/open_item.h"
#include "core/i18n/tr.h"
#include "app/ui/action_label.h"
#include "app/dialogs/menu.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"

namespace quendral {

namespace {

namespace choose = modal::choose;


}  // namespace

// Takes the action by value, so the branches may move texts, paths and selections out of it;
// nothing reads it afterwards.
void run_menu_choice(App& app, modal::MenuAction action) {
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        // The chain is resolved at compile time for each alternative, so a branch may use fields
        // that only its own type has. An alternative without a branch still compiles and does
        // nothing.
        if constexpr (std::is_same_v<T, choose::RunAction>) {
          run_action(app, c.action);
        } else if constexpr (std::is_same_v<T, choose::GoToPlace>) {
          // A place with a folder is opened directly in the panel of the given side, which need
          // not be the active one.
          if (c.folder) {
            change_panel_folder(app, c.side, *c.folder);
          } else {
            // Side 0 gives the left action, and every other value the right one.
            run_action(app, c.side == 0 ? Action::GotoLeft : Action::GotoRight);
          }
        } else if constexpr (std::is_same_v<T, choose::ShowText>) {
          app.input().status_line = std::move(c.text);
        } else if constexpr (std::is_same_v<T, choose::CopyOrMoveHere>) {
          // The target is the active panel's folder at the moment of the choice, not one stored in
          // the entry.
          start_file_operation(app, c.move ? FileJobKind::Move : FileJobKind::Copy, std::move(c.paths),
                               app.panels().active_panel().path, std::nullopt, std::nullopt);
        } else if constexpr (std::is_same_v<T, choose::RunUserCommand>) {
          run_user_command(app, c.command);
        } else if constexpr (std::is_same_v<T, choose::RunScript>) {
          run_user_script(app, c.script);
        } else if constexpr (std::is_same_v<T, choose::OpenScriptsFolder>) {
          open_scripts_folder(app);
        } else if constexpr (std::is_same_v<T, choose::AddUserCommand>) {
          add_user_command(app);
        } else if constexpr (std::is_same_v<T, choose::MediaOperation>) {
          not_here_yet(app, Action::ConvertMedia);
        } else if constexpr (std::is_same_v<T, choose::EbookFormat>) {
          not_here_yet(app, Action::ConvertEbook);
        } else if constexpr (std::is_same_v<T, choose::ChecksumAlgorithm>) {
          // The entry's algorithm value must match an enumerator of ChecksumAlgo, since the cast
          // converts it unchecked.
          start_make_checksums_job(app, static_cast<ChecksumAlgo>(c.algorithm), std::move(c.selection));
        } else if constexpr (std::is_same_v<T, choose::SplitSize>) {
          choose_split_size(app, std::move(c.file), c.part_size);
        } else if constexpr (std::is_same_v<T, choose::JoinParts>) {
          start_join_job(app, std::move(c.first_part), c.replace);
        } else if constexpr (std::is_same_v<T, choose::DrawioFormat>) {
          not_here_yet(app, Action::DrawioExport);
        } else if constexpr (std::is_same_v<T, choose::PreviewToolChoice>) {
          not_here_yet(app, Action::PreviewWith);
        } else if constexpr (std::is_same_v<T, choose::CopyText>) {
          not_here_yet(app, Action::CopyPath);
        } else if constexpr (std::is_same_v<T, choose::LongFilesChoice>) {
          not_here_yet(app, Action::LongFiles);
        } else if constexpr (std::is_same_v<T, choose::OpenSettings>) {
          not_here_yet(app, Action::Settings);
        } else if constexpr (std::is_same_v<T, choose::CompareMarks>) {
          not_here_yet(app, Action::CompareFolders);
        }
      },
      action);
}

}  // namespace quendral
