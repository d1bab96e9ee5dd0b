#pragma once
// The summary lines of shogi (KIF, CSA) and bridge (PBN) files: a KIF file
// is one game, a CSA file holds games cut at lines "/", a PBN file holds
// deals that begin at a tag line after a blank line. Each game is read with
// its own reader and gives one line.

#include <cstdint>
#include <map>
#include <string>

#include "core/base/result.h"

namespace quendral::chess {

class GameTextStream;

// Reads the game text (emptied) and appends its line; false when the line
// does not fit below `cap`, which ends the walk.
bool summarize_shogi_game(std::uint8_t kind, std::string& out, std::size_t cap, std::string& game_text);
// `previous` carries the values of tags met so far, for values "#".
bool summarize_bridge_deal(std::map<std::string, std::string>& previous, std::string& out, std::size_t cap,
                           std::string& deal_text);

// The lines of a file of kind 6, 7 or 8, appended to `out`.
Status walk_shogi_bridge_text(GameTextStream& stream, std::uint8_t kind, std::string& out, std::size_t cap);

}  // namespace quendral::chess
