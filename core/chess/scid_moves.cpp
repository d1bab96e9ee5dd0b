/*
 * Replays the bytes of one game on a board and turns them into PGN move text. The read runs
 * strictly forward through one shared cursor, `at_`: tag entries, a flag byte, an optional stored
 * FEN, the move codes, and last the comment texts, so no step can be moved or skipped. Because
 * comments follow all the moves, tokens are collected first with marks for comments, and the marks
 * are filled in when the text is put together. Piece lists are kept in step with the board, since
 * a move byte makes sense only against both.
 */
#include "core/chess/scid_moves.h"

#include <array>
#include <cstdint>

#include "core/base/utf8.h"
#include "core/chess/position.h"
#include "core/chess/san.h"
#include "core/text/white_space.h"
#include "core/text/windows1252.h"

namespace quendral::chess {
namespace {

constexpr std::size_t kKeptTags = 64;
constexpr std::size_t kOpenVariations = 64;
constexpr std::size_t kFenBytes = 256;
// Counts the whole game, variations included: `moves_` is not set back when a variation closes.
constexpr std::size_t kMoveLimit = 50000;

// Indexed by the name byte minus 241, so the order is part of the format: 241 gives
// "WhiteCountry", 250 gives "SetUp".
constexpr const char* kCommonTagNames[] = {"WhiteCountry", "BlackCountry", "Annotator", "PlyCount", "EventDate",
                                           "Opening",      "Variation",    "Setup",     "Source",   "SetUp"};

std::string text_of(std::string_view bytes) {
  return is_valid_utf8(bytes) ? std::string(bytes) : decode_cp1252(bytes);
}

// The index of a square in its side's list is the piece number that move bytes use, so the order
// matters as much as the content. Side 0 is White, 1 is Black; entries from `count` on are
// leftovers and must not be read.
struct PieceLists {
  std::array<std::array<std::uint8_t, 16>, 2> squares{};
  std::array<std::uint8_t, 2> count{};

  std::optional<std::size_t> find(int side, std::uint8_t square) const {
    for (std::size_t i = 0; i < count[side]; ++i)
      if (squares[side][i] == square) return i;
    return std::nullopt;
  }
  // The last piece fills the gap and so takes over the removed piece's number, which later move
  // bytes rely on. With 16 pieces, removing number 5 makes piece 15 the new number 5 and leaves
  // 15; shifting the list down instead would misread the moves that follow.
  void remove(int side, std::uint8_t square) {
    const auto at = find(side, square);
    if (!at) return;
    squares[side][*at] = squares[side][count[side] - 1];
    --count[side];
  }
};

// The king stands first, then the other pieces from a1 to h2. Black has the same order with the
// rank flipped by `^ 56`: e1 is 4, and 4 ^ 56 = 60 is e8.
PieceLists standard_lists() {
  PieceLists lists;
  constexpr std::array<std::uint8_t, 16> white = {4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  lists.squares[0] = white;
  for (std::size_t i = 0; i < 16; ++i) lists.squares[1][i] = static_cast<std::uint8_t>(white[i] ^ 56);
  lists.count = {16, 16};
  return lists;
}

// The lists of a set-up position; none when a side has no piece or more
// than 16.
std::optional<PieceLists> lists_of(const Position& position) {
  PieceLists lists;
  for (int side = 0; side < 2; ++side) {
    // Numbers are given from a8 to h8, then rank by rank down to h1; another scan order would give
    // the pieces other numbers.
    for (int rank = 7; rank >= 0; --rank)
      for (int file = 0; file < 8; ++file) {
        const int square = file + 8 * rank;
        const Piece piece = position.piece_at(square);
        if (piece.empty() || static_cast<int>(piece.color) != side) continue;
        if (lists.count[side] == 16) return std::nullopt;
        const std::size_t at = lists.count[side]++;
        lists.squares[side][at] = static_cast<std::uint8_t>(square);
        // The king must be number 0, so it changes places with the piece there: a king found as
        // number 3 becomes 0, and the former 0 becomes 3.
        if (piece.type == PieceType::King) std::swap(lists.squares[side][at], lists.squares[side][0]);
      }
    if (lists.count[side] == 0) return std::nullopt;
  }
  return lists;
}

// Copied as a whole on entering a variation, so board and lists go back together without undoing
// moves.
struct State {
  Position position;
  PieceLists lists;
};

bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : bytes_(bytes) {}

  ScidGame run() {
    ScidGame game;
    if (!read_tags(game)) return game;
    if (at_ >= bytes_.size()) return game;
    const bool stored = (static_cast<std::uint8_t>(bytes_[at_++]) & 1) != 0;
    State start{Position::start(), standard_lists()};
    if (stored) {
      // The search for the closing zero byte stops after 256 bytes. If none is found, reading goes
      // on right behind the part taken.
      const std::size_t end = std::min(bytes_.size(), at_ + kFenBytes);
      std::size_t stop = at_;
      while (stop < end && bytes_[stop] != '\0') ++stop;
      game.fen = to_valid_utf8(bytes_.substr(at_, stop - at_));
      at_ = stop < end ? stop + 1 : end;
      auto position = Position::from_fen(*game.fen, CastlingStyle::Standard);
      if (!position) position = Position::from_fen(*game.fen, CastlingStyle::Chess960);
      // `game.fen` is already set here, so an unusable start position still reaches the caller,
      // with empty move text.
      if (!position) return game;
      auto lists = lists_of(*position);
      if (!lists) return game;
      start = State{*position, *lists};
    }
    current_ = start;
    const bool ended = decode_moves();
    // Decoding may stop inside variations; closing them keeps the parentheses balanced.
    while (!stack_.empty()) {
      tokens_.push_back(")");
      stack_.pop_back();
    }
    for (const std::string& token : tokens_) {
      if (token == kCommentMark) {
        // The cursor stands on the first comment only when the end-of-game code was reached. After
        // an early stop the marks are dropped, as the bytes there are not comments.
        if (!ended) continue;
        const std::string comment = next_comment();
        if (comment.empty()) continue;
        game.move_text += '{' + comment + "} ";
        continue;
      }
      game.move_text += token;
      game.move_text += ' ';
    }
    return game;
  }

 private:
  // Cannot clash with another token: those are parentheses, "$" glyphs and moves that begin with
  // their number.
  static constexpr const char* kCommentMark = "\x01";

  // Reads entries until a zero byte; false means the data ran out first. A name byte up to 240 is
  // the length of a name that follows, 241 to 250 picks a common name, and 255 stands before three
  // bytes that are skipped.
  bool read_tags(ScidGame& game) {
    while (at_ < bytes_.size()) {
      const auto n = static_cast<std::uint8_t>(bytes_[at_++]);
      if (n == 0) return true;
      if (n == 255) {
        at_ = std::min(bytes_.size(), at_ + 3);
        continue;
      }
      // Stays empty for 251 to 254. Their value is still read, as are those past the tag limit, so
      // that the cursor reaches the next entry.
      std::optional<std::string> name;
      if (n >= 241 && n <= 250) {
        name = kCommonTagNames[n - 241];
      } else if (n <= 240) {
        name = text_of(take(n));
      }
      if (at_ >= bytes_.size()) return false;
      const auto length = static_cast<std::uint8_t>(bytes_[at_++]);
      const std::string value = text_of(take(length));
      if (name && game.tags.size() < kKeptTags) game.tags.emplace_back(std::move(*name), value);
    }
    return false;
  }

  // Gives fewer than `n` bytes at the end of the data, so `at_` never passes the size and `substr`
  // cannot throw.
  std::string_view take(std::size_t n) {
    const std::string_view part = bytes_.substr(at_, std::min(n, bytes_.size() - at_));
    at_ += part.size();
    return part;
  }

  std::string next_comment() {
    std::size_t stop = at_;
    while (stop < bytes_.size() && bytes_[stop] != '\0') ++stop;
    std::string text = text_of(bytes_.substr(at_, stop - at_));
    at_ = stop < bytes_.size() ? stop + 1 : stop;
    // A closing brace would end the PGN comment early.
    for (char& c : text)
      if (c == '}') c = ')';
    return std::string(trim_white_space(text));
  }

  // False on a stop, true at the end-of-game code.
  bool decode_moves() {
    while (at_ < bytes_.size()) {
      const auto byte = static_cast<std::uint8_t>(bytes_[at_++]);
      // The king is number 0 and its moves use the values 0 to 10, which leaves the bytes 11 to 15
      // free as codes.
      switch (byte) {
        case 11: {
          if (at_ >= bytes_.size()) return false;
          tokens_.push_back("$" + std::to_string(static_cast<std::uint8_t>(bytes_[at_++])));
          continue;
        }
        case 12:
          tokens_.push_back(kCommentMark);
          continue;
        case 13:
          if (!before_ || stack_.size() >= kOpenVariations) return false;
          stack_.push_back(Saved{current_, before_});
          // A variation replaces the move just played, so it starts from the position before that
          // move. Clearing `before_` refuses a nested variation until this one has a move of its
          // own.
          current_ = *before_;
          before_.reset();
          tokens_.push_back("(");
          continue;
        case 14:
          if (stack_.empty()) return false;
          // Both states return, so a second variation on the same move can follow.
          current_ = stack_.back().state;
          before_ = stack_.back().before;
          stack_.pop_back();
          tokens_.push_back(")");
          continue;
        case 15:
          return true;
        default:
          if (!decode_move(byte)) return false;
      }
    }
    return false;
  }

  // The high four bits are the piece number, the low four say where it goes. From the standard
  // start 0xCF is piece 12 on e2 with value 15, a double step to e4, written "1.e4". False ends
  // the decoding, and the state then stays as it was before this byte.
  bool decode_move(std::uint8_t byte) {
    if (moves_ >= kMoveLimit) return false;
    Position& position = current_.position;
    const int side = static_cast<int>(position.side_to_move());
    const std::size_t piece_number = byte >> 4;
    const int value = byte & 15;
    if (piece_number >= current_.lists.count[side]) return false;
    const std::uint8_t from = current_.lists.squares[side][piece_number];
    const Piece piece = position.piece_at(from);
    if (piece.empty()) return false;
    const int f = from % 8, r = from / 8, d = side == 0 ? 1 : -1;
    int target = -1;
    PieceType promotion = PieceType::None;
    int castle_side = 0;  // -1 queen side, 1 king side
    bool null_move = false;
    switch (piece.type) {
      case PieceType::Pawn: {
        int tf = f, tr = r + d;
        if (value == 15) {
          tr = r + 2 * d;
        } else {
          static constexpr PieceType kPromotions[] = {PieceType::None, PieceType::Queen, PieceType::Rook,
                                                      PieceType::Bishop, PieceType::Knight};
          if (value / 3 > 4) return false;
          promotion = kPromotions[value / 3];
          // The remainder picks the file step and the quotient the promotion: value 4 is one step
          // straight ahead promoting to a queen. `d` turns the file step round for Black as well.
          tf = f + d * (value % 3 - 1);
        }
        if (!on_board(tf, tr)) return false;
        target = tf + 8 * tr;
        break;
      }
      case PieceType::Knight: {
        static constexpr int kSteps[8][2] = {{-1, -2}, {1, -2}, {-2, -1}, {2, -1}, {-2, 1}, {2, 1}, {-1, 2}, {1, 2}};
        if (value < 1 || value > 8) return false;
        const int tf = f + kSteps[value - 1][0], tr = r + kSteps[value - 1][1];
        if (!on_board(tf, tr)) return false;
        target = tf + 8 * tr;
        break;
      }
      case PieceType::Bishop: {
        // The low three bits are the target file and bit 3 picks the diagonal. From c1, value 5
        // gives s = 3 and f4; from f1, value 10 gives file 2, s = -3 and c4.
        const int tf = value % 8, s = tf - f;
        const int tr = value < 8 ? r + s : r - s;
        if (!on_board(tf, tr)) return false;
        target = tf + 8 * tr;
        break;
      }
      case PieceType::Rook:
      case PieceType::Queen: {
        target = value < 8 ? value + 8 * r : f + 8 * (value - 8);
        // A queen "moving" to its own square announces a diagonal move, with 64 plus the target
        // square in the next byte: from d1, value 3 and then 103 means square 39, h5.
        if (target == from) {
          if (piece.type == PieceType::Rook || at_ >= bytes_.size()) return false;
          const int next = static_cast<std::uint8_t>(bytes_[at_++]);
          if (next < 64 || next > 127) return false;
          target = next - 64;
        }
        break;
      }
      case PieceType::King: {
        static constexpr int kSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        if (value == 0) {
          null_move = true;
        } else if (value <= 8) {
          const int tf = f + kSteps[value - 1][0], tr = r + kSteps[value - 1][1];
          if (!on_board(tf, tr)) return false;
          target = tf + 8 * tr;
        } else if (value == 9 || value == 10) {
          castle_side = value == 9 ? -1 : 1;
        } else {
          return false;
        }
        break;
      }
      case PieceType::None:
        return false;
    }

    // Taken before the move is played, while number and side still belong to it.
    const std::string number =
        std::to_string(position.fullmove_number()) + (position.side_to_move() == Color::White ? "." : "...");
    if (null_move) {
      const State saved = current_;
      if (!position.play_null()) return false;
      before_ = saved;
      ++moves_;
      tokens_.push_back(number + "--");
      return true;
    }

    MoveList legal;
    position.legal_moves(legal);
    std::optional<Move> chosen;
    for (const Move& m : legal) {
      if (m.from != from) continue;
      if (castle_side != 0) {
        const Piece on = position.piece_at(m.to);
        // Castling may be given with the rook's square as its target, so a king move onto an own
        // piece counts too; the side is judged by the direction from the king.
        if (m.kind != MoveKind::Castle && !(!on.empty() && static_cast<int>(on.color) == side)) continue;
        const int rook_file = m.to % 8;
        if ((castle_side < 0 && rook_file < f) || (castle_side > 0 && rook_file > f)) {
          chosen = m;
          break;
        }
        continue;
      }
      if (m.kind == MoveKind::Castle) continue;
      if (m.to == target && m.promotion == promotion) {
        chosen = m;
        break;
      }
    }
    if (!chosen) return false;
    const std::string san = san_of_move(position, *chosen);
    // SAN and this copy need the position before the move, so both come ahead of the changes
    // below, which go through references into `current_`.
    before_ = current_;
    PieceLists& lists = current_.lists;
    const int other = 1 - side;
    if (chosen->kind == MoveKind::Castle) {
      const std::uint8_t rank_base = static_cast<std::uint8_t>(8 * r);
      const bool king_side = chosen->to % 8 > f;
      // The rook is updated before the king. With king f1 and rook g1 the king lands on g1, and a
      // lookup after writing that would find the king instead.
      if (const auto rook = lists.find(side, chosen->to))
        lists.squares[side][*rook] = static_cast<std::uint8_t>(rank_base + (king_side ? 5 : 3));
      lists.squares[side][piece_number] = static_cast<std::uint8_t>(rank_base + (king_side ? 6 : 2));
    } else {
      const Piece captured = position.piece_at(chosen->to);
      if (!captured.empty() && static_cast<int>(captured.color) == other) {
        lists.remove(other, chosen->to);
      } else if (chosen->kind == MoveKind::EnPassant) {
        // The pawn taken en passant stands on the target's file but the mover's rank: e5 to d6
        // removes d5, 3 + 8 * 4 = 35.
        lists.remove(other, static_cast<std::uint8_t>(chosen->to % 8 + 8 * r));
      }
      lists.squares[side][piece_number] = chosen->to;
    }
    position.play(*chosen);
    ++moves_;
    tokens_.push_back(number + san);
    return true;
  }

  // `before` is kept beside the state because entering the variation clears it.
  struct Saved {
    State state;
    std::optional<State> before;
  };

  std::string_view bytes_;
  std::size_t at_ = 0;
  State current_{Position::start(), standard_lists()};
  std::optional<State> before_;
  std::vector<Saved> stack_;
  std::vector<std::string> tokens_;
  std::size_t moves_ = 0;
};

}  // namespace

ScidGame decode_scid_game(std::string_view bytes) { return Decoder(bytes).run(); }

}  // namespace quendral::chess
