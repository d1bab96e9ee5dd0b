#pragma once
// The game list of a long text records file read in pieces at once: one
// thread decodes the file and cuts its text into pieces before lines where a
// header seems to begin; the pool finds the games of several pieces at a
// time and prepares their rows; the lister's thread hands those to the list
// in file order. A piece whose first line does not end the game before it
// (a tag line inside a comment, a header without moves going on) is scanned
// again, carried on from the piece before, so the same games come out as a
// walk over the whole text gives them. A text of one piece is scanned on the
// lister's thread alone.

#include <cstdint>

#include "core/base/result.h"
#include "core/base/stop.h"

namespace quendral::chess {

class GameTextStream;
class GameRowBuilder;

// Lists the chess, draughts or xiangqi games (kind 0, 4, 5) of the stream,
// in pieces of about `piece_bytes` of text, into `rows` until the text ends,
// a limit is met or `stop` is requested. A read error ends it with the
// games before it listed.
Status list_text_games_in_pieces(GameTextStream& stream, std::uint8_t kind, std::uint64_t piece_bytes,
                                 GameRowBuilder& rows, const StopFlag& stop);

}  // namespace quendral::chess
