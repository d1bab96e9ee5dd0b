/*
 * Sorts the words of move text into results, moves and the rest, and turns SAN text into legal
 * moves and back. The two word readers strip move numbers and trailing glyphs and return views
 * into the caller's word, so that word must outlive the reading. They judge by shape alone;
 * whether a chess move exists is settled by parse_san, which filters the position's legal moves by
 * what the text says. The way back, san_of_move, compares the move with the other legal moves to
 * tell like pieces apart and plays it on a copy to see whether it gives check.
 */
#include "core/chess/san.h"

#include <algorithm>

namespace quendral::chess {
namespace {

using WordKind = WordReading::Kind;

// 0xC2 is the first byte of "½" in UTF-8. A word such as "1.e4" passes this quick test too and is
// turned down by the full comparisons below.
bool is_result_word(std::string_view w) {
  // Most words are moves: their first byte tells.
  if (w.empty() || (w[0] != '*' && w[0] != '0' && w[0] != '1' && w[0] != '\xC2')) return false;
  return w == "*" || w == "1-0" || w == "0-1" || w == "\u00bd-\u00bd" || w == "1/2-1/2";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes off a run of "." and "…"; whether there was at least one.
bool take_number_stops(std::string_view& w) {
  bool any = false;
  for (;;) {
    if (!w.empty() && w.front() == '.') {
      w.remove_prefix(1);
    } else if (w.starts_with("\u2026")) {
      // The ellipsis takes three bytes in UTF-8.
      w.remove_prefix(3);
    } else {
      return any;
    }
    any = true;
  }
}

std::optional<std::uint8_t> glyph_code(std::string_view g) {
  if (g.empty()) return std::nullopt;
  if (g == "!") return 1;
  if (g == "?") return 2;
  if (g == "!!") return 3;
  if (g == "??") return 4;
  if (g == "!?") return 5;
  if (g == "?!") return 6;
  return std::nullopt;
}

std::optional<PieceType> piece_of_letter(char c) {
  switch (c) {
    case 'P': return PieceType::Pawn;
    case 'N': return PieceType::Knight;
    case 'B': return PieceType::Bishop;
    case 'R': return PieceType::Rook;
    case 'Q': return PieceType::Queen;
    case 'K': return PieceType::King;
    default: return std::nullopt;
  }
}

// Accepts one to three digits ("32") or a letter with one or two digits ("a1", "c10"). An empty
// piece fails, which is how "32-" and "x28" are refused.
bool is_square_piece(std::string_view s) {
  if (s.empty()) return false;
  if (s.size() <= 3 && std::all_of(s.begin(), s.end(), is_digit)) return true;
  const char c = s[0];
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return letter && (s.size() == 2 || s.size() == 3) && std::all_of(s.begin() + 1, s.end(), is_digit);
}

}  // namespace

WordReading read_chess_word(std::string_view w) {
  if (is_result_word(w)) return {WordKind::Result, w, std::nullopt};
  // Castling written with zeros starts with a digit but carries no number, so it must not lose its
  // first "0". Otherwise "12.e4" becomes "e4", while "12" and "12." are nothing.
  if (!w.starts_with("0-0") && !w.empty() && is_digit(w.front())) {
    while (!w.empty() && is_digit(w.front())) w.remove_prefix(1);
    if (!take_number_stops(w)) return {};
    if (w.empty()) return {};
  }
  // The glyph run is cut from the end: "e4!?" gives "e4" and glyph 5. A run outside the six known
  // ones, such as "!!!", is still cut but gives no glyph.
  std::size_t cut = w.size();
  while (cut > 0 && (w[cut - 1] == '!' || w[cut - 1] == '?')) --cut;
  const std::optional<std::uint8_t> glyph = glyph_code(w.substr(cut));
  w = w.substr(0, cut);
  if (w.empty() || is_en_passant_remark(w)) return {};
  // The two null move forms begin with characters missing from the list below, so they are let
  // through by name. parse_san finds no move for them.
  const bool null_move = w == "--" || w == "Z0";
  if (!null_move && std::string_view("KQRBNPOo0abcdefgh").find(w.front()) == std::string_view::npos) return {};
  return {WordKind::Move, w, glyph};
}

bool is_en_passant_remark(std::string_view w) { return w == "e.p." || w == "e.p"; }

WordReading read_draughts_word(std::string_view w) {
  if (is_result_word(w) || w == "2-0" || w == "0-2" || w == "1-1" || w == "0-0") return {WordKind::Result, w, std::nullopt};
  std::size_t digits = 0;
  while (digits < w.size() && is_digit(w[digits])) ++digits;
  // Digits count as a move number when a stop follows them, because a draughts move starts with
  // digits too: "12.32-28" loses "12.", but "32-28" stays whole.
  if (digits > 0 && digits < w.size() && (w[digits] == '.' || w.substr(digits).starts_with("\u2026"))) {
    w.remove_prefix(digits);
    take_number_stops(w);
  }
  std::size_t cut = w.size();
  while (cut > 0 && (w[cut - 1] == '!' || w[cut - 1] == '?' || w[cut - 1] == '*' || w[cut - 1] == '+')) --cut;
  // Trailing "*" and "+" are dropped before the glyph is looked up, so "32-28!*" still gives glyph
  // 1.
  std::string_view suffix = w.substr(cut);
  while (!suffix.empty() && (suffix.back() == '*' || suffix.back() == '+')) suffix.remove_suffix(1);
  const std::optional<std::uint8_t> glyph = glyph_code(suffix);
  w = w.substr(0, cut);
  bool separator = false;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the piece after the final separator is
  // checked as well: "32x23x14" is tested as "32", "23" and "14".
  for (std::size_t i = 0; i <= w.size(); ++i) {
    if (i == w.size() || w[i] == 'x' || w[i] == 'X' || w[i] == ':' || w[i] == '-') {
      if (!is_square_piece(w.substr(start, i - start))) return {};
      if (i < w.size()) separator = true;
      start = i + 1;
    }
  }
  if (!separator) return {};
  return {WordKind::Move, w, glyph};
}

std::optional<Move> parse_san(const Position& position, std::string_view s) {
  MoveList moves;

  std::string_view bare = s;
  while (!bare.empty() && std::string_view("+#!?").find(bare.back()) != std::string_view::npos) bare.remove_suffix(1);
  // Castling is settled before the general path, which removes "-" and would leave "00" or "OO".
  const bool short_castle = bare == "O-O" || bare == "0-0" || bare == "o-o";
  const bool long_castle = bare == "O-O-O" || bare == "0-0-0" || bare == "o-o-o";
  if (short_castle || long_castle) {
    position.legal_moves(moves);
    const int king = position.king_square(position.side_to_move());
    std::optional<Move> found;
    int count = 0;
    for (const Move& m : moves) {
      if (m.kind != MoveKind::Castle) continue;
      // A castling move ends on the rook's square, so a target above the king's square means the
      // short side.
      if ((m.to > king) != short_castle) continue;
      found = m;
      ++count;
    }
    return count == 1 ? found : std::nullopt;
  }

  // Dropping the punctuation brings the variants to one form: "Ng1-f3" becomes "Ng1f3", "exd5"
  // becomes "ed5" and "e8=Q+" becomes "e8Q".
  std::string c;
  for (char ch : s)
    if (std::string_view("!#+-:=?x").find(ch) == std::string_view::npos) c += ch;
  std::optional<PieceType> promotion;
  if (c.size() >= 3) {
    char last = c.back();
    if (last >= 'a' && last <= 'z') last = static_cast<char>(last - 32);
    // A letter right after a digit can't be part of the target square, so it is read as the
    // promotion piece, in either case. "P" and "K" stay in place and make the target square test
    // below fail.
    if (is_digit(c[c.size() - 2]) && std::string_view("BKNPQR").find(last) != std::string_view::npos) {
      if (last != 'P' && last != 'K') {
        promotion = piece_of_letter(last);
        c.pop_back();
      }
    }
  }
  PieceType type = PieceType::Pawn;
  std::string_view rest = c;
  // Case matters here: "Bc4" is a bishop move, while "bc4" is a pawn move from the b-file.
  if (!rest.empty() && rest.front() >= 'A' && rest.front() <= 'Z') {
    const auto p = piece_of_letter(rest.front());
    if (!p) return std::nullopt;
    type = *p;
    rest.remove_prefix(1);
  }
  if (rest.size() < 2) return std::nullopt;
  const char df = rest[rest.size() - 2], dr = rest[rest.size() - 1];
  if (df < 'a' || df > 'h' || dr < '1' || dr > '8') return std::nullopt;
  // Squares count from a1 = 0 along the ranks, so "e4" is 3 * 8 + 4 = 28.
  const int dest = (dr - '1') * 8 + (df - 'a');
  int from_file = -1, from_rank = -1;
  // What stands before the target narrows the origin: "Nbd2" sets file 1, "Ng1f3" sets file 6 and
  // rank 0.
  for (char ch : rest.substr(0, rest.size() - 2)) {
    if (ch >= 'a' && ch <= 'h') from_file = ch - 'a';
    else if (ch >= '1' && ch <= '8') from_rank = ch - '1';
    else return std::nullopt;
  }
  position.legal_moves_to(dest, moves);
  std::optional<Move> found;
  for (const Move& m : moves) {
    if (m.to != dest || m.kind == MoveKind::Castle) continue;
    if (position.piece_at(m.from).type != type) continue;
    if (from_file >= 0 && (m.from & 7) != from_file) continue;
    if (from_rank >= 0 && (m.from >> 3) != from_rank) continue;
    if (m.kind == MoveKind::Promotion) {
      // A promotion without a named piece is taken as a queen; a named piece on any other kind of
      // move rules that move out below.
      if (m.promotion != promotion.value_or(PieceType::Queen)) continue;
    } else if (promotion) {
      continue;
    }
    // Two different matches make the text ambiguous, so no move is chosen.
    if (found && !(*found == m)) return std::nullopt;
    found = m;
  }
  return found;
}

std::string san_of_move(const Position& position, const Move& m) {
  std::string out;
  const Piece mover = position.piece_at(m.from);
  if (m.kind == MoveKind::Castle) {
    out = m.to > m.from ? "O-O" : "O-O-O";
  } else {
    const int tf = m.to & 7;
    if (mover.type != PieceType::Pawn) {
      // The letters follow the numeric order of PieceType, which must stay pawn, knight, bishop,
      // rook, queen, king.
      out += "PNBRQK"[static_cast<int>(mover.type)];
      if (mover.type != PieceType::King) {
        MoveList moves;
        position.legal_moves(moves);
        bool others = false, same_file = false, same_rank = false;
        // Rivals are taken from the legal moves, so a pinned piece that can't reach the square
        // doesn't force a longer text.
        for (const Move& o : moves) {
          if (o.to != m.to || o.from == m.from || o.kind == MoveKind::Castle) continue;
          if (position.piece_at(o.from).type != mover.type) continue;
          others = true;
          if ((o.from & 7) == (m.from & 7)) same_file = true;
          if ((o.from >> 3) == (m.from >> 3)) same_rank = true;
        }
        if (others) {
          // The file is preferred, then the rank, then the whole square. Knights on b1 and f3 give
          // "Nbd2"; rooks on a1 and a5 give "R1a3", as they share a file.
          if (!same_file) {
            out += static_cast<char>('a' + (m.from & 7));
          } else if (!same_rank) {
            out += static_cast<char>('1' + (m.from >> 3));
          } else {
            out += square_name(m.from);
          }
        }
      }
      // A pawn capture is told by its change of file instead, since the target square is empty in
      // an en passant capture.
      if (!position.piece_at(m.to).empty()) out += 'x';
    } else if ((m.from & 7) != tf) {
      out += static_cast<char>('a' + (m.from & 7));
      out += 'x';
    }
    out += square_name(m.to);
    if (m.kind == MoveKind::Promotion) {
      out += '=';
      out += "PNBRQK"[static_cast<int>(m.promotion)];
    }
  }
  // The move is played on a copy; check with no legal reply is mate. Stalemate gets no mark
  // because the replies are looked at only in check.
  Position after = position;
  after.play(m);
  if (after.in_check()) {
    MoveList replies;
    after.legal_moves(replies);
    out += replies.empty() ? '#' : '+';
  }
  return out;
}

}  // namespace quendral::chess
