/*
 * Joins what is known of one Go game into a single line and adds such lines to a text of limited
 * size.
 */
#include "core/extract/go_game_line.h"

#include "core/text/white_space.h"

namespace quendral {

std::string sgf_game_line(const GoGameSummary& game) {
  const auto player = [](const std::string& name, const std::string& rank) {
    return rank.empty() ? name : name + " " + rank;
  };
  std::string players;
  // With one name missing the dash stays: no black name and "White" give "– White", the outer
  // space trimmed below.
  if (!game.black.empty() || !game.white.empty())
    players = player(game.black, game.black_rank) + " \u2013 " + player(game.white, game.white_rank);
  std::string line;
  const std::string* pieces[] = {&players,    &game.game_name, &game.event, &game.round,
                                 &game.place, &game.date,      &game.result};
  for (const std::string* piece : pieces) {
    const std::string_view trimmed = trim_white_space(*piece);
    if (trimmed.empty()) continue;
    if (!line.empty()) line += " \u00B7 ";
    line += trimmed;
  }
  return line;
}

bool append_capped(std::string& text, std::size_t limit, const GoGameSummary& game) {
  const std::string line = sgf_game_line(game);
  // Tested before anything is added, so a refused game leaves the text as it was.
  if (text.size() + line.size() >= limit) return false;
  text += line;
  text.push_back('\n');
  return true;
}

}  // namespace quendral
