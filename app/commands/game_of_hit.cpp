/*
 * Passes a find hit in a game record to the board view through a hook, judging the file by its
 * name alone.
 */
#include "app/commands/game_of_hit.h"

#include "core/games/game_file_kind.h"

namespace quendral {

Hook<void(App&, const std::filesystem::path&, const std::string&)> open_game_of_hit_hook("commands.open_game_of_hit");

bool opens_at_game_of_hit(const std::filesystem::path& path) {
  switch (file_kind_of_name(path.string())) {
    case GameFileKind::Chess:
    case GameFileKind::Go:
    case GameFileKind::Draughts:
    case GameFileKind::ShogiKif:
    case GameFileKind::ShogiCsa:
    case GameFileKind::Bridge: return true;
    default: return false;
  }
}

bool open_game_of_hit(App& app, const std::filesystem::path& path, const std::optional<std::string>& snippet) {
  if (!snippet || snippet->empty() || !opens_at_game_of_hit(path)) return false;
  // An empty hook gives false, just like a file of another kind or a missing snippet, so the
  // caller knows that nothing was asked to open.
  auto open = open_game_of_hit_hook.get();
  if (!open) return false;
  open(app, path, *snippet);
  return true;
}

}  // namespace quendral
