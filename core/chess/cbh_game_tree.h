#pragma once
// The game data of a ChessBase game (its bytes in the ".cbg" file): the
// flags, the optional set-up position (with the Chess960 block) and the
// encoded moves, turned into a tree of moves. The move codes go through a
// 256-byte table per encoding mode; this build ships no such tables, so a
// game with moves comes out with its start position and marked cut.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::chess {

struct CbhMove {
  std::string san;
  std::vector<std::uint32_t> children;
  std::vector<std::uint8_t> nags;
  std::string comment_before;
  std::string comment_after;
  std::optional<std::uint32_t> parent;
  std::uint32_t move_number = 1;
  bool white = true;
};

struct CbhGameTree {
  std::vector<CbhMove> nodes;
  std::vector<std::uint32_t> root_moves;
  std::string intro_comment;
  std::optional<std::string> setup_fen;
  bool chess960 = false;
  bool castling_added = false;
  bool cut = false;
};

// The table that decodes the move bytes of an encoding mode (0, 4, 5, 10),
// or none when this build does not carry it.
const std::uint8_t* cbh_move_table(std::uint8_t mode);

// Never fails: what cannot be read ends the tree, marked cut.
CbhGameTree decode_cbg_moves(std::string_view data);

// The FEN text of a 28-byte set-up block (game data bytes 4-31) and the
// 8-byte Chess960 block when there is one; `add_rights` are castling bits
// (1 White long, 2 White short, 4 Black long, 8 Black short) taken as set.
std::optional<std::string> decode_cbh_setup(std::string_view setup, std::optional<std::string_view> chess960,
                                            std::uint8_t add_rights = 0);

}  // namespace quendral::chess
