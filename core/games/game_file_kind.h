#pragma once
// The game-record kind of a file by its name. The board views share these
// numbers, so they are fixed.

#include <cstdint>
#include <string_view>

namespace quendral {

enum class GameFileKind : std::uint8_t {
  Chess = 0,           // .pgn, .pgn.gz, .pgn.zst, .si4, .si5, .cbh, .cbv
  ChessPositions = 1,  // .epd, .fen
  Go = 2,              // .sgf, .sgf.gz, .sgf.zst
  Draughts = 4,        // .pdn
  Xiangqi = 5,         // a .pgn of xiangqi games, known by its content, never by its name
  ShogiKif = 6,        // .kif, .kifu
  ShogiCsa = 7,        // .csa
  Bridge = 8,          // .pbn
  None = 255,
};

// The game-record kind of the last path component (ASCII case folded).
GameFileKind file_kind_of_name(std::string_view path);

}  // namespace quendral
