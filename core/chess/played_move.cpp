/*
 * Describes a legal move by the texts and squares of its PlayedMove. Everything is read from the
 * position before the move; only a copy is played, for the FEN after it, so the caller's position
 * stays as it was. Castling is stored as the king moving onto its own rook and is turned into the
 * king's landing square.
 */
#include "core/chess/played_move.h"

#include "core/chess/san.h"

namespace quendral::chess {

namespace {

std::optional<char> promotion_letter(const Move& move) {
  if (move.kind != MoveKind::Promotion) return std::nullopt;
  switch (move.promotion) {
    case PieceType::Knight: return 'n';
    case PieceType::Bishop: return 'b';
    case PieceType::Rook: return 'r';
    default: return 'q';
  }
}

}  // namespace

std::string move_to_uci(const Position& position, const Move& move) {
  std::string text = square_name(move.from);
  const Piece mover = position.piece_at(move.from);
  const Piece target = position.piece_at(move.to);
  int to = move.to;
  // Only castling puts a king on a piece of its own colour. From e1 (4) to the rook on h1 (7) the
  // file grows, so the king lands on 6, giving e1g1.
  if (mover.type == PieceType::King && !target.empty() && target.color == mover.color)
    to = (move.from / 8) * 8 + (move.to % 8 > move.from % 8 ? 6 : 2);
  text += square_name(to);
  if (auto letter = promotion_letter(move)) text += *letter;
  return text;
}

PlayedMove describe_move(const Position& position, const Move& move) {
  PlayedMove out;
  out.san = san_of_move(position, move);
  out.uci = move_to_uci(position, move);
  Position after = position;
  after.play(move);
  out.fen_after = after.fen();
  out.promotion = promotion_letter(move);
  out.number = static_cast<std::uint16_t>(position.fullmove_number());
  out.white = position.side_to_move() == Color::White;
  out.from = move.from;
  out.to = standard_to(move);
  return out;
}

}  // namespace quendral::chess
