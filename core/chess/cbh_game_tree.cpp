/*
 * Turns the raw bytes of one game into a start position and a tree that says whether reading got
 * through. decode_cbg_moves reads the flag byte, hands a set-up block to decode_cbh_setup, lets
 * Position accept or refuse the FEN that comes back, then asks for the mode's move table. A set-up
 * that fails comes back as an empty optional and ends as the cut mark.
 */
#include "core/chess/cbh_game_tree.h"

#include <array>

#include "core/chess/position.h"

namespace quendral::chess {
namespace {

// ChessBase squares count file by file: file × 8 + rank.
int cbh_file(int square) { return square / 8; }
// Square 35 is file 35 / 8 = 4 and rank 35 % 8 = 3, both from 0: e4.
int cbh_rank(int square) { return square % 8; }

// Takes bits from the highest of each byte down. take does not test for the end, so
// decode_cbh_setup checks the position before asking for more.
struct SetupBits {
  std::string_view bytes;
  std::size_t bit = 0;
  int take(int count) {
    int v = 0;
    for (int i = 0; i < count; ++i, ++bit)
      v = v << 1 | (static_cast<std::uint8_t>(bytes[bit / 8]) >> (7 - bit % 8) & 1);
    return v;
  }
};

}  // namespace

// Null for every mode, so decode_cbg_moves marks cut a game with bytes after its start position.
const std::uint8_t* cbh_move_table(std::uint8_t) { return nullptr; }

std::optional<std::string> decode_cbh_setup(std::string_view setup, std::optional<std::string_view> block960,
                                            std::uint8_t add_rights) {
  if (setup.size() < 28 || (block960 && block960->size() < 8)) return std::nullopt;
  // board[file][rank]: the FEN letter, or 0.
  std::array<std::array<char, 8>, 8> board{};
  SetupBits bits{setup.substr(4, 24)};
  for (int square = 0; square < 64; ++square) {
    // An empty square costs 1 bit and a piece 5, so 32 pieces and 32 empty squares use exactly the
    // 192 bits.
    if (bits.bit >= 192) return std::nullopt;
    if (bits.take(1) == 0) continue;
    // bits.bit - 1 is where this piece began: from 187 its 5 bits end at 192, from 188 they would
    // run past the block.
    if (bits.bit - 1 > 187) return std::nullopt;
    const int black = bits.take(1);
    const int code = bits.take(3);
    if (code == 0 || code == 7) return std::nullopt;
    const char letter = " kqnbrp"[code];
    board[static_cast<std::size_t>(cbh_file(square))][static_cast<std::size_t>(cbh_rank(square))] =
        black ? letter : static_cast<char>(letter - 'a' + 'A');
  }
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = board[static_cast<std::size_t>(file)][static_cast<std::size_t>(rank)];
      if (c == 0) {
        ++empty;
        continue;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank) fen += '/';
  }
  const auto flags = static_cast<std::uint8_t>(setup[1]);
  const bool black_to_move = (flags & 16) != 0;
  fen += black_to_move ? " b " : " w ";

  const std::uint8_t rights = static_cast<std::uint8_t>((static_cast<std::uint8_t>(setup[2]) & 15) | add_rights);
  std::string castling;
  // White short, White long, Black short, Black long.
  static constexpr struct {
    std::uint8_t bit;
    bool white;
    bool short_side;
    int slot;  // in the Chess960 block: its rook square
  } kRights[] = {{2, true, true, 2}, {1, true, false, 3}, {8, false, true, 4}, {4, false, false, 5}};
  // The table's order yields the FEN order KQkq. A right that the pieces on the board do not bear
  // out is dropped, even one from add_rights.
  for (const auto& r : kRights) {
    if ((rights & r.bit) == 0) continue;
    const int home = r.white ? 0 : 7;
    const char king = r.white ? 'K' : 'k', rook = r.white ? 'R' : 'r';
    int king_file = -1;
    for (int file = 0; file < 8; ++file)
      if (board[static_cast<std::size_t>(file)][static_cast<std::size_t>(home)] == king) king_file = file;
    if (king_file < 0) continue;
    const auto rook_at = [&](int file) {
      return file >= 0 && file < 8 && board[static_cast<std::size_t>(file)][static_cast<std::size_t>(home)] == rook;
    };
    if (!block960) {
      const int corner = r.short_side ? 7 : 0;
      if (king_file == 4 && rook_at(corner)) castling += r.short_side ? (r.white ? 'K' : 'k') : (r.white ? 'Q' : 'q');
      continue;
    }
    const int king_start = static_cast<std::uint8_t>((*block960)[r.white ? 0 : 1]);
    // A king square on the home rank must agree with the board, or the right is dropped; any other
    // value is ignored.
    if (king_start < 64 && cbh_rank(king_start) == home && cbh_file(king_start) != king_file) continue;
    const int named = static_cast<std::uint8_t>((*block960)[static_cast<std::size_t>(r.slot)]);
    int rook_file = -1;
    const auto on_wing = [&](int file) { return r.short_side ? file > king_file : file < king_file; };
    // The named rook square counts only with a rook on it, on the proper side of the king.
    // Otherwise the outermost rook on that side is taken.
    if (named < 64 && cbh_rank(named) == home && rook_at(cbh_file(named)) && on_wing(cbh_file(named))) {
      rook_file = cbh_file(named);
    } else if (r.short_side) {
      for (int file = 7; file > king_file && rook_file < 0; --file)
        if (rook_at(file)) rook_file = file;
    } else {
      for (int file = 0; file < king_file && rook_file < 0; ++file)
        if (rook_at(file)) rook_file = file;
    }
    if (rook_file < 0) continue;
    // Chess960 rights name the rook's file: a White rook on file 7 gives H, a Black one h.
    castling += static_cast<char>((r.white ? 'A' : 'a') + rook_file);
  }
  fen += castling.empty() ? "-" : castling;
  const int ep_file = flags & 15;
  if (ep_file >= 1 && ep_file <= 8) {
    fen += ' ';
    fen += static_cast<char>('a' + ep_file - 1);
    // The pawn that just moved two squares belongs to the side not to move, hence rank 3 when
    // Black is to move.
    fen += black_to_move ? '3' : '6';
  } else {
    fen += " -";
  }
  const int move_number = static_cast<std::uint8_t>(setup[3]);
  fen += " 0 " + std::to_string(move_number == 0 ? 1 : move_number);
  return fen;
}

CbhGameTree decode_cbg_moves(std::string_view data) {
  CbhGameTree tree;
  if (data.empty()) {
    tree.cut = true;
    return tree;
  }
  const auto flags = static_cast<std::uint8_t>(data[0]);
  const std::uint8_t mode = flags & 0x3F;
  // The mask ignores bit 0, so mode 11 also passes here; the mode check further down refuses it.
  tree.chess960 = (flags & 0x3E) == 10;
  std::size_t moves_at = 4;
  Position start = Position::start();
  if (flags & 0x40) {
    // 4 leading bytes and the 28-byte set-up make 32; the Chess960 block adds 8.
    moves_at = tree.chess960 ? 40 : 32;
    if (data.size() < moves_at) {
      tree.cut = true;
      return tree;
    }
    auto fen = decode_cbh_setup(data.substr(4, 28),
                                tree.chess960 ? std::optional<std::string_view>(data.substr(32, 8)) : std::nullopt);
    auto position = fen ? Position::from_fen(*fen, tree.chess960 ? CastlingStyle::Chess960 : CastlingStyle::Standard)
                        : std::nullopt;
    if (!position) {
      tree.cut = true;
      return tree;
    }
    start = *position;
    tree.setup_fen = start.fen();
  } else if (tree.chess960) {
    tree.chess960 = false;
    tree.cut = true;
    return tree;
  }
  for (Color side : {Color::White, Color::Black}) {
    int pawns = 0;
    // b &= b - 1 clears the lowest set bit, so the loop runs once per pawn.
    for (std::uint64_t b = start.pieces(side, PieceType::Pawn); b; b &= b - 1) ++pawns;
    if (pawns > 8) {
      tree = CbhGameTree{};
      tree.cut = true;
      return tree;
    }
  }
  if (mode != 0 && mode != 4 && mode != 5 && mode != 10) {
    tree.cut = true;
    return tree;
  }
  // The moves need the mode's table; without it the game ends at its start.
  if (data.size() > moves_at && cbh_move_table(mode) == nullptr) tree.cut = true;
  return tree;
}

}  // namespace quendral::chess
