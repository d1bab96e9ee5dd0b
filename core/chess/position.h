#pragma once
// A chess position on bitboards: reading and writing FEN (castling rights
// as "KQkq" or as the castling rooks' files, Shredder style, for Chess960),
// the legal moves, playing a move or a null move, check and mate. Castling
// is a move of the king onto its own rook; `standard_to` gives the king's
// own destination square for display and storage.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::chess {

enum class Color : std::uint8_t { White = 0, Black = 1 };
enum class PieceType : std::uint8_t { Pawn = 0, Knight, Bishop, Rook, Queen, King, None };

inline Color opposite(Color c) { return c == Color::White ? Color::Black : Color::White; }

struct Piece {
  PieceType type = PieceType::None;
  Color color = Color::White;
  bool empty() const { return type == PieceType::None; }
};

enum class MoveKind : std::uint8_t { Normal, Castle, EnPassant, Promotion };

// Left without default values so that a list of 256 costs nothing to set
// up; write `Move{}` for a zeroed one.
struct Move {
  std::uint8_t from;
  std::uint8_t to;  // for castling: the square of the castling rook
  MoveKind kind;
  PieceType promotion;
  bool operator==(const Move&) const = default;
};

// The king's destination: for castling the g- or c-file square, else `to`.
std::uint8_t standard_to(const Move& move);

class MoveList {
 public:
  void push(Move m) { moves_[size_++] = m; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Move& operator[](std::size_t i) const { return moves_[i]; }
  const Move* begin() const { return moves_.data(); }
  const Move* end() const { return moves_.data() + size_; }

 private:
  std::array<Move, 256> moves_;
  std::size_t size_ = 0;
};

enum class CastlingStyle : std::uint8_t { Standard, Chess960 };

class Position {
 public:
  // The standard start position.
  static Position start();
  // A six-field FEN in the given style, or none when it is no valid position.
  static std::optional<Position> from_fen(std::string_view fen, CastlingStyle style);

  // "KQkq" when every right is a standard one, else the rooks' files.
  std::string fen() const;

  Piece piece_at(int square) const;
  Color side_to_move() const { return side_; }
  std::uint32_t fullmove_number() const { return fullmove_; }
  std::uint32_t halfmove_clock() const { return halfmove_; }
  // The square behind a pawn that has just advanced two squares, or -1.
  int en_passant_square() const { return ep_; }
  // The squares of the rooks that may still castle.
  std::uint64_t castling_rooks() const { return castle_rooks_; }
  int king_square(Color c) const;

  std::uint64_t pieces(Color c) const { return by_color_[static_cast<int>(c)]; }
  std::uint64_t pieces(Color c, PieceType t) const {
    return by_color_[static_cast<int>(c)] & by_type_[static_cast<int>(t)];
  }
  std::uint64_t occupied() const { return by_color_[0] | by_color_[1]; }

  void legal_moves(MoveList& out) const;
  // Only the legal moves onto `square` (castling never among them).
  void legal_moves_to(int square, MoveList& out) const;
  bool in_check() const;
  bool is_checkmate() const;
  bool is_attacked(int square, Color by, std::uint64_t occupancy) const;

  // Plays a legal move (one `legal_moves` gave).
  void play(const Move& move);
  // False (and no change) when the side to move is in check.
  bool play_null();

 private:
  void put(int square, Piece p);
  void remove(int square);
  bool valid() const;
  void generate(MoveList& out, std::uint64_t target) const;
  void add_castles(MoveList& out, std::uint64_t checkers) const;

  std::array<std::uint64_t, 6> by_type_{};
  std::array<std::uint64_t, 2> by_color_{};
  std::array<std::uint8_t, 64> board_{};  // 0 empty, else 1 + type + 6 × colour
  Color side_ = Color::White;
  std::uint64_t castle_rooks_ = 0;
  int ep_ = -1;
  std::uint32_t halfmove_ = 0;
  std::uint32_t fullmove_ = 1;
};

// Leaf counts of the move tree to `depth` plies.
std::uint64_t perft(const Position& position, int depth);

// The square's name ("e4"); -1 gives "-".
std::string square_name(int square);

}  // namespace quendral::chess
