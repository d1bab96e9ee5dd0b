#pragma once
// The games of shogi (KIF, CSA) and bridge (PBN) files: a KIF file is one
// game, a CSA file holds games cut at lines "/", a PBN file holds deals that
// begin at a tag line after a blank line. Each game is read with its own
// reader for the header of its list row and summary line.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/chess/game_record.h"

namespace quendral::chess {

class GameTextStream;

// The header of one shogi game; none for a text of only blanks.
std::optional<GameRowFields> shogi_game_fields(std::uint8_t kind, std::string_view game_text);
// The header of one deal; `previous` carries the values of tags met so far,
// for values "#".
std::optional<GameRowFields> bridge_deal_fields(std::map<std::string, std::string>& previous,
                                                std::string_view deal_text);

// Each game of a file of kind 6, 7 or 8 with its header, byte range and
// main-line length; `each` answers false to stop.
using ShogiBridgeGameFn = std::function<bool(const GameRowFields& fields)>;
Status walk_shogi_bridge_games(GameTextStream& stream, std::uint8_t kind, const ShogiBridgeGameFn& each);

}  // namespace quendral::chess
