#pragma once
// The moves of one game of a Scid game file (".sg4", ".sg5"): its own extra
// tags, its move text as PGN (numbered SAN moves, comments, "$" glyphs and
// variations) and its stored start position, if any. A move is one byte
// naming a piece by its place in its side's piece list, so the decoder plays
// the game along. It never fails: what cannot be read ends the decoding and
// the game keeps what came before.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral::chess {

struct ScidGame {
  std::vector<std::pair<std::string, std::string>> tags;
  std::string move_text;          // each token followed by one space
  std::optional<std::string> fen;  // of a stored start position
};

ScidGame decode_scid_game(std::string_view bytes);

}  // namespace quendral::chess
