#include "app/boards/board_actions.h"

#include "app/boards/board_open.h"
#include "app/commands/file_kind_views.h"
#include "app/commands/game_of_hit.h"
#include "app/commands/screen_actions.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "core/i18n/tr.h"
#include "core/places/archive_place.h"

namespace quendral {

namespace {

// Alt+K: the games file under the cursor opens on the board; anything
// else hears why it is not one. A member of an archive whose name may be a
// games file's is unpacked first, and its copy answers.
void open_games_command(App& app) {
  const PanelEntry* e = app.panels().active_panel().current();
  if (e && !e->is_dir && !e->is_parent_row()) {
    const std::string path = e->path();
    const bool member = archive_place_of(std::filesystem::path(path).parent_path()).has_value();
    if (member ? may_be_board_file_name(path) : is_board_file(path)) {
      open_board_game_view(app, path);
      return;
    }
  }
  app.input().status_line = tr("chess.not_chess");
}

}  // namespace

KindAnswer view_game_file(App& app, const std::filesystem::path& path) {
  // Every games file opens on its board, as with Alt+K: chess and its
  // positions and books, go, draughts, shogi, xiangqi (DhtmlXQ records
  // among them) and bridge.
  if (!is_board_file(path.string())) return {};
  open_board_game_view(app, path.string());
  return {KindAnswer::Outcome::Done, {}};
}

void add_board_actions() {
  add_action_handler(Action::Chess, open_games_command);
  open_game_of_hit_hook.install([](App& app, const std::filesystem::path& path, const std::string& snippet) {
    open_board_game_view(app, path.string(), snippet);
  });
}

}  // namespace quendral
