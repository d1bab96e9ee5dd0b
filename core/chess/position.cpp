/*
 * Holds a chess position as bitboards by piece type and by colour beside a board array, and lists
 * and plays legal moves on it. Squares run from a1 = 0 to h8 = 63, eight to a rank. put and remove
 * change both forms together, so they agree. from_fen builds and checks a position, generate works
 * out checks and pins before listing moves, and play carries one out without checking it again.
 * Castling rights are the squares of the rooks that may still castle, which lets standard chess
 * and Chess960 share one path.
 */
#include "core/chess/position.h"

#include <bit>
#include <charconv>
#include <limits>

namespace quendral::chess {
namespace {

using Bits = std::uint64_t;

constexpr Bits bit(int s) { return Bits{1} << s; }
constexpr int file_of(int s) { return s & 7; }
constexpr int rank_of(int s) { return s >> 3; }
// `b` must not be empty, as there would be no square to give. For 0b1100 it returns 2 and leaves
// 0b1000.
int pop_lsb(Bits& b) {
  const int s = std::countr_zero(b);
  b &= b - 1;
  return s;
}

// Directions: north, east, north-east, north-west (growing squares), then
// their opposites in the same order: south, west, south-west, south-east.
constexpr int kDf[8] = {0, 1, 1, -1, 0, -1, -1, 1};
constexpr int kDr[8] = {1, 0, 1, 1, -1, 0, -1, -1};

// Step and line sets for an empty board, looked up by square. pawn[0] holds captures up the board,
// pawn[1] captures down it. Pairs of squares that share no rank, file or diagonal keep zero in
// `between` and `line`, and move generation relies on that.
struct Tables {
  Bits knight[64]{};
  Bits king[64]{};
  Bits pawn[2][64]{};
  Bits ray[8][64]{};
  Bits between[64][64]{};  // squares strictly between two aligned squares
  Bits line[64][64]{};     // the whole line through two aligned squares

  // Worked out by the compiler: the tables lie in the program's read-only
  // data, read only when a position is played, instead of being written
  // at every start.
  constexpr Tables() {
    for (int s = 0; s < 64; ++s) {
      const int f = file_of(s), r = rank_of(s);
      auto add = [&](Bits& b, int df, int dr) {
        // File and rank are tested apart, so a step off the h-file is dropped instead of landing
        // on the a-file one rank higher.
        const int nf = f + df, nr = r + dr;
        if (nf >= 0 && nf < 8 && nr >= 0 && nr < 8) b |= bit(nr * 8 + nf);
      };
      for (auto [df, dr] : {std::pair{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}})
        add(knight[s], df, dr);
      for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr)
          if (df || dr) add(king[s], df, dr);
      add(pawn[0][s], -1, 1);
      add(pawn[0][s], 1, 1);
      add(pawn[1][s], -1, -1);
      add(pawn[1][s], 1, -1);
      for (int d = 0; d < 8; ++d) {
        int nf = f + kDf[d], nr = r + kDr[d];
        while (nf >= 0 && nf < 8 && nr >= 0 && nr < 8) {
          ray[d][s] |= bit(nr * 8 + nf);
          nf += kDf[d];
          nr += kDr[d];
        }
      }
    }
    for (int a = 0; a < 64; ++a)
      for (int d = 0; d < 8; ++d) {
        Bits walked = 0;
        int f = file_of(a) + kDf[d], k = rank_of(a) + kDr[d];
        const int back = (d + 4) % 8;
        while (f >= 0 && f < 8 && k >= 0 && k < 8) {
          const int b = k * 8 + f;
          // Stored before `b` joins `walked`, so both ends stay out: a1 to d1 gives b1 and c1.
          between[a][b] = walked;
          line[a][b] = ray[d][a] | ray[back][a] | bit(a);
          walked |= bit(b);
          f += kDf[d];
          k += kDr[d];
        }
      }
  }
};

constexpr Tables kT;

// The nearest blocker is the lowest set bit on a growing ray and the highest on a falling one. The
// XOR with the blocker's own ray cuts off what lies behind it but keeps the blocker, so callers
// must mask out their own pieces. A rook on a1 with a piece on a4 reaches a2, a3 and a4 on the
// file.
Bits slide(int s, Bits occ, int first_dir) {
  Bits out = 0;
  for (int i = 0; i < 2; ++i) {
    const int up = first_dir + i;  // a growing direction
    Bits r = kT.ray[up][s];
    if (Bits block = r & occ) r ^= kT.ray[up][std::countr_zero(block)];
    out |= r;
    const int down = up + 4;
    Bits q = kT.ray[down][s];
    if (Bits block = q & occ) q ^= kT.ray[down][63 - std::countl_zero(block)];
    out |= q;
  }
  return out;
}

Bits rook_attacks(int s, Bits occ) { return slide(s, occ, 0); }
Bits bishop_attacks(int s, Bits occ) { return slide(s, occ, 2); }

constexpr Bits kRank1 = 0xFFull;
constexpr Bits kRank8 = 0xFFull << 56;

int idx(Color c) { return static_cast<int>(c); }
int idx(PieceType t) { return static_cast<int>(t); }

// A counter of a FEN: decimal digits up to 4294967295.
std::optional<std::uint32_t> read_number(std::string_view s) {
  std::uint32_t v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Parsing stops at the first character that is not a digit, so the end must be compared too:
  // "12x" is refused. A value too large sets the error.
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The counters stop at the most a FEN's counter holds rather than wrap.
void count_on(std::uint32_t& counter) {
  if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
}

}  // namespace

// The `to` of a castling move is the rook's square, so only its side of the king counts: king e8
// (60) with rook a8 (56) gives 58, which is c8.
std::uint8_t standard_to(const Move& move) {
  if (move.kind != MoveKind::Castle) return move.to;
  const int rank = rank_of(move.from);
  return static_cast<std::uint8_t>(rank * 8 + (move.to > move.from ? 6 : 2));
}

std::string square_name(int square) {
  if (square < 0 || square > 63) return "-";
  return std::string{static_cast<char>('a' + file_of(square)), static_cast<char>('1' + rank_of(square))};
}

// The square must be empty, because the bits of a piece already there would stay set. The board
// code is 0 for empty, then 1 to 6 for White and 7 to 12 for Black: a black knight is 1 + 1 + 6 =
// 8.
void Position::put(int s, Piece p) {
  by_type_[idx(p.type)] |= bit(s);
  by_color_[idx(p.color)] |= bit(s);
  board_[s] = static_cast<std::uint8_t>(1 + idx(p.type) + 6 * idx(p.color));
}

void Position::remove(int s) {
  if (!board_[s]) return;
  const Piece p = piece_at(s);
  by_type_[idx(p.type)] &= ~bit(s);
  by_color_[idx(p.color)] &= ~bit(s);
  board_[s] = 0;
}

Piece Position::piece_at(int s) const {
  const int v = board_[s];
  if (!v) return {};
  return {static_cast<PieceType>((v - 1) % 6), static_cast<Color>((v - 1) / 6)};
}

int Position::king_square(Color c) const {
  const Bits k = pieces(c, PieceType::King);
  return k ? std::countr_zero(k) : -1;
}

Position Position::start() {
  // Read once: every game without a FEN tag starts here.
  static const Position start = *from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", CastlingStyle::Standard);
  return start;
}

// Looks outward from `s` with each kind of piece and asks whether such an enemy piece stands
// there. Pawns need the other colour's set: white pawns that attack e4 stand on d3 and f3, where a
// black pawn on e4 would capture. `occ` only blocks sliding lines, so callers can pass a changed
// occupancy; the attackers still come from the current board.
bool Position::is_attacked(int s, Color by, Bits occ) const {
  const Bits them = pieces(by);
  const Bits diag = them & (by_type_[idx(PieceType::Bishop)] | by_type_[idx(PieceType::Queen)]);
  const Bits straight = them & (by_type_[idx(PieceType::Rook)] | by_type_[idx(PieceType::Queen)]);
  return (kT.pawn[idx(opposite(by))][s] & them & by_type_[idx(PieceType::Pawn)]) ||
         (kT.knight[s] & them & by_type_[idx(PieceType::Knight)]) ||
         (kT.king[s] & them & by_type_[idx(PieceType::King)]) || (bishop_attacks(s, occ) & diag) ||
         (rook_attacks(s, occ) & straight);
}

bool Position::in_check() const {
  const int k = king_square(side_);
  return k >= 0 && is_attacked(k, opposite(side_), occupied());
}

// Gives none at the first rule broken. All six fields are needed, with one or more spaces between
// them; text after the sixth is ignored.
std::optional<Position> Position::from_fen(std::string_view fen, CastlingStyle style) {
  std::string_view fields[6];
  std::size_t n = 0;
  while (n < 6) {
    while (!fen.empty() && fen.front() == ' ') fen.remove_prefix(1);
    if (fen.empty()) break;
    const std::size_t end = fen.find(' ');
    fields[n++] = fen.substr(0, end);
    fen = end == std::string_view::npos ? std::string_view{} : fen.substr(end);
  }
  if (n != 6) return std::nullopt;
  Position p;
  int rank = 7, file = 0;
  for (char c : fields[0]) {
    if (c == '/') {
      // A rank must fill exactly eight files before its slash, and no slash may follow the first
      // rank.
      if (file != 8 || rank == 0) return std::nullopt;
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return std::nullopt;
    } else {
      const char lower = static_cast<char>(c | 0x20);
      int kind = -1;
      switch (lower) {
        case 'p': kind = 0; break;
        case 'n': kind = 1; break;
        case 'b': kind = 2; break;
        case 'r': kind = 3; break;
        case 'q': kind = 4; break;
        case 'k': kind = 5; break;
        default: return std::nullopt;
      }
      if (file > 7) return std::nullopt;
      p.put(rank * 8 + file, {static_cast<PieceType>(kind), c == lower ? Color::Black : Color::White});
      ++file;
    }
  }
  if (rank != 0 || file != 8) return std::nullopt;
  if (fields[1] == "w") p.side_ = Color::White;
  else if (fields[1] == "b") p.side_ = Color::Black;
  else return std::nullopt;
  // The castling and check tests below use the king squares as indexes, so both kings must be
  // known to exist first.
  if (std::popcount(p.pieces(Color::White, PieceType::King)) != 1 ||
      std::popcount(p.pieces(Color::Black, PieceType::King)) != 1)
    return std::nullopt;

  if (fields[2] != "-") {
    for (char c : fields[2]) {
      const Color color = (c >= 'a' && c <= 'z') ? Color::Black : Color::White;
      const char upper = static_cast<char>(color == Color::Black ? c - 32 : c);
      const int back = color == Color::White ? 0 : 7;
      const int king = p.king_square(color);
      if (rank_of(king) != back) return std::nullopt;
      const Bits rooks = p.pieces(color, PieceType::Rook) & (color == Color::White ? kRank1 : kRank8);
      int rook = -1;
      if (upper == 'K' || upper == 'Q') {
        if (style == CastlingStyle::Standard) {
          if (file_of(king) != 4) return std::nullopt;
          rook = back * 8 + (upper == 'K' ? 7 : 0);
          if (!(rooks & bit(rook))) return std::nullopt;
        } else {
          // The outermost rook on that side of the king.
          const Bits side = upper == 'K' ? rooks & ~((bit(king) << 1) - 1) : rooks & (bit(king) - 1);
          // The masks split the rank at the king. For a king on h8 the shift overflows to zero,
          // the king-side mask becomes empty, and no rook is found there.
          if (!side) return std::nullopt;
          rook = upper == 'K' ? 63 - std::countl_zero(side) : std::countr_zero(side);
        }
      } else if (style == CastlingStyle::Chess960 && upper >= 'A' && upper <= 'H') {
        // A file letter names the rook directly, so an inner rook can be chosen where K or Q would
        // take the outermost.
        rook = back * 8 + (upper - 'A');
        if (!(rooks & bit(rook)) || rook == king) return std::nullopt;
      } else {
        return std::nullopt;
      }
      // Setting a bit twice changes nothing, so a repeated letter is accepted.
      p.castle_rooks_ |= bit(rook);
    }
    // At most one castling rook on each side of each king.
    for (Color c : {Color::White, Color::Black}) {
      const Bits mine = p.castle_rooks_ & p.pieces(c);
      const int k = p.king_square(c);
      if (std::popcount(mine & (bit(k) - 1)) > 1 || std::popcount(mine & ~((bit(k) << 1) - 1)) > 1)
        return std::nullopt;
    }
  }
  if (fields[3] != "-") {
    const std::string_view e = fields[3];
    if (e.size() != 2 || e[0] < 'a' || e[0] > 'h' || e[1] < '1' || e[1] > '8') return std::nullopt;
    const int sq = (e[1] - '1') * 8 + (e[0] - 'a');
    const bool white = p.side_ == Color::White;
    if (rank_of(sq) != (white ? 5 : 2)) return std::nullopt;
    // The pawn that just advanced must stand past the target, with the target and its starting
    // square empty. With White to move and e6 (44), that means a black pawn on e5 (36) and nothing
    // on e7 (52).
    const int pawn = white ? sq - 8 : sq + 8;
    const int origin = white ? sq + 8 : sq - 8;
    const Piece pp = p.piece_at(pawn);
    if (pp.type != PieceType::Pawn || pp.color == p.side_ || p.board_[sq] || p.board_[origin]) return std::nullopt;
    p.ep_ = sq;
  }
  const auto half = read_number(fields[4]);
  const auto full = read_number(fields[5]);
  if (!half || !full) return std::nullopt;
  p.halfmove_ = *half;
  // A move number of 0 is read as 1.
  p.fullmove_ = *full == 0 ? 1 : *full;
  if (!p.valid()) return std::nullopt;
  return p;
}

// Both kings must be on the board. Besides pawns on the end ranks, it refuses a position where the
// side that is not to move stands in check, since its king could be taken.
bool Position::valid() const {
  if (by_type_[idx(PieceType::Pawn)] & (kRank1 | kRank8)) return false;
  const Color other = opposite(side_);
  return !is_attacked(king_square(other), side_, occupied());
}

namespace {

// Digits come out lowest first and are copied back in reverse. The loop runs at least once so that
// 0 is written as "0"; ten digits are enough for 4294967295. No terminating zero is added.
char* write_number(char* at, std::uint32_t v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) *at++ = digits[--n];
  return at;
}

}  // namespace

std::string Position::fen() const {
  // Written into one buffer: the reader writes one of these per move.
  static constexpr char kLetters[] = " PNBRQKpnbrqk";
  // The longest text a position from from_fen can need is 103 bytes: 71 for the board, 4 castling
  // letters, 2 for en passant, 20 for the counters, the side letter and 5 spaces.
  char text[128];
  char* at = text;
  const Bits occ = occupied();
  for (int r = 7; r >= 0; --r) {
    // Only the occupied squares of the rank are visited.
    Bits row = (occ >> (8 * r)) & 0xFF;
    int f = 0;
    while (row) {
      const int next = pop_lsb(row);
      // `f` is the first file not yet written, so the gap is the run of empty squares. Pieces on
      // the a- and e-files alone give 3 between them and 3 after.
      if (next > f) *at++ = static_cast<char>('0' + next - f);
      *at++ = kLetters[board_[static_cast<std::size_t>(r * 8 + next)]];
      f = next + 1;
    }
    if (f < 8) *at++ = static_cast<char>('0' + 8 - f);
    if (r) *at++ = '/';
  }
  *at++ = ' ';
  *at++ = side_ == Color::White ? 'w' : 'b';
  *at++ = ' ';
  if (!castle_rooks_) {
    *at++ = '-';
  } else {
    const int kings[2] = {king_square(Color::White), king_square(Color::Black)};
    const Bits rooks[2] = {castle_rooks_ & by_color_[0], castle_rooks_ & by_color_[1]};
    // Standard when every castling rook stands in a corner beside a king on
    // its e-file square.
    bool standard = true;
    for (int c = 0; c < 2; ++c)
      for (Bits b = rooks[c]; b;) {
        const int s = pop_lsb(b);
        if (file_of(kings[c]) != 4 || (file_of(s) != 0 && file_of(s) != 7)) standard = false;
      }
    for (int c = 0; c < 2; ++c) {
      const int base = c == 0 ? 0 : 32;
      // Sides are enough for the standard setup. Otherwise each rook is named by its file, from h
      // down to a: white rooks on b1 and g1 give "GB".
      if (standard) {
        if (rooks[c] & ~(bit(kings[c]) - 1)) *at++ = static_cast<char>('K' + base);
        if (rooks[c] & (bit(kings[c]) - 1)) *at++ = static_cast<char>('Q' + base);
      } else {
        for (int f = 7; f >= 0; --f)
          for (Bits b = rooks[c]; b;)
            if (file_of(pop_lsb(b)) == f) *at++ = static_cast<char>('A' + f + base);
      }
    }
  }
  // The en-passant square only when a pawn of the side to move stands
  // beside the pawn that advanced.
  bool ep_shown = false;
  // `ep_` is set after any double step, but the text shows it only if a capture looks possible, so
  // 1. e4 from the start gives "-". Whether that capture would be legal is not tried. The file
  // tests keep a pawn on the a- or h-file from finding a neighbour on another rank.
  if (ep_ >= 0) {
    const int pawn = side_ == Color::White ? ep_ - 8 : ep_ + 8;
    const Bits beside = ((file_of(pawn) > 0) ? bit(pawn - 1) : 0) | ((file_of(pawn) < 7) ? bit(pawn + 1) : 0);
    ep_shown = (beside & pieces(side_, PieceType::Pawn)) != 0;
  }
  *at++ = ' ';
  if (ep_shown) {
    *at++ = static_cast<char>('a' + file_of(ep_));
    *at++ = static_cast<char>('1' + rank_of(ep_));
  } else {
    *at++ = '-';
  }
  *at++ = ' ';
  at = write_number(at, halfmove_);
  *at++ = ' ';
  at = write_number(at, fullmove_);
  return std::string(text, static_cast<std::size_t>(at - text));
}

void Position::add_castles(MoveList& out, Bits checkers) const {
  if (checkers) return;
  const Color us = side_;
  const Color them = opposite(us);
  const int k = king_square(us);
  const Bits occ = occupied();
  for (Bits rooks = castle_rooks_ & pieces(us); rooks;) {
    const int r = pop_lsb(rooks);
    const int back = rank_of(k) * 8;
    const bool short_side = r > k;
    const int kto = back + (short_side ? 6 : 2);
    const int rto = back + (short_side ? 5 : 3);
    // Every square either piece crosses or lands on must be empty, apart from the two they leave.
    // On the standard queen side that is b1, c1 and d1, while the attack test below covers only
    // the king's d1 and c1.
    const Bits path = (kT.between[k][kto] | bit(kto) | kT.between[r][rto] | bit(rto)) & ~bit(k) & ~bit(r);
    if (path & occ) continue;
    bool safe = true;
    for (Bits walk = kT.between[k][kto] | bit(kto); walk && safe;)
      if (is_attacked(pop_lsb(walk), them, occ)) safe = false;
    if (!safe) continue;
    // The rook leaving its square may open the back rank onto the king.
    const Bits after = (occ ^ bit(k) ^ bit(r)) | bit(kto) | bit(rto);
    // In Chess960 the rook may be shielding its king: with the king on c1, its rook on b1 and an
    // enemy rook on a1, moving the rook to d1 opens the line.
    if (is_attacked(kto, them, after)) continue;
    // The target is the rook's square, from which play and standard_to tell the side.
    out.push({static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(r), MoveKind::Castle, PieceType::None});
  }
}

// Lists legal moves onto the squares in `target`, which must be the whole board or one single
// square. Checkers and pinned pieces are found first, so most moves need only a mask. King moves,
// castling and en passant change the lines to the king in ways the masks miss and get attack tests
// of their own.
void Position::generate(MoveList& out, Bits target) const {
  const Color us = side_;
  const Color them = opposite(us);
  const Bits own = pieces(us);
  const Bits enemy = pieces(them);
  const Bits occ = own | enemy;
  const int k = king_square(us);
  const Bits enemy_diag = enemy & (by_type_[idx(PieceType::Bishop)] | by_type_[idx(PieceType::Queen)]);
  const Bits enemy_straight = enemy & (by_type_[idx(PieceType::Rook)] | by_type_[idx(PieceType::Queen)]);

  // Found by looking out from the king, so the pawn set of its own colour points at the enemy
  // pawns that give check.
  const Bits checkers = ((kT.pawn[idx(us)][k] & pieces(them, PieceType::Pawn)) |
                         (kT.knight[k] & pieces(them, PieceType::Knight)) | (bishop_attacks(k, occ) & enemy_diag) |
                         (rook_attacks(k, occ) & enemy_straight));
  Bits pinned = 0;
  for (Bits snipers = (bishop_attacks(k, 0) & enemy_diag) | (rook_attacks(k, 0) & enemy_straight); snipers;) {
    const int s = pop_lsb(snipers);
    // The snipers were found as if the board were empty. One piece in between, if it is ours, is
    // pinned; with two or more, none is.
    const Bits b = kT.between[k][s] & occ;
    if (std::popcount(b) == 1 && (b & own)) pinned |= b;
  }

  auto add = [&](int from, int to) {
    out.push({static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), MoveKind::Normal, PieceType::None});
  };

  for (Bits t = kT.king[k] & ~own & target; t;) {
    const int to = pop_lsb(t);
    // The king is taken off the board for this test, or it would hide the squares behind it:
    // checked on e4 by a rook on e8, it may not step back to e3.
    if (!is_attacked(to, them, occ ^ bit(k))) add(k, to);
  }
  // Against two checkers no single capture or block helps, so the king moves are the whole answer.
  if (std::popcount(checkers) > 1) return;
  Bits mask = ~own;
  // With one checker, other pieces must capture it or step in between. For a knight `between` is
  // empty, which leaves only the capture.
  if (checkers) mask = kT.between[k][std::countr_zero(checkers)] | checkers;
  mask &= target;
  // En passant may remove a checker that does not stand on the target square. If d7-d5 checks a
  // king on e4, `mask` holds only d5, yet e5xd6 answers the check.
  if (!mask && !(ep_ >= 0 && (target & bit(ep_)))) return;

  // A pinned piece may still move along the line through its king, including taking the pinning
  // piece.
  auto pinned_ok = [&](int from, int to) { return !(pinned & bit(from)) || (kT.line[k][from] & bit(to)); };

  // A pinned knight is skipped outright, as its jump can never stay on the line to its king.
  for (Bits b = pieces(us, PieceType::Knight) & ~pinned; b;) {
    const int from = pop_lsb(b);
    for (Bits t = kT.knight[from] & mask; t;) add(from, pop_lsb(t));
  }
  for (PieceType type : {PieceType::Bishop, PieceType::Rook, PieceType::Queen}) {
    for (Bits b = pieces(us, type); b;) {
      const int from = pop_lsb(b);
      // A single target square: only a piece on a line through it can reach it.
      if (target != ~Bits{0} && !(kT.line[from][std::countr_zero(target)])) continue;
      Bits a = 0;
      if (type != PieceType::Rook) a |= bishop_attacks(from, occ);
      if (type != PieceType::Bishop) a |= rook_attacks(from, occ);
      a &= mask;
      if (pinned & bit(from)) a &= kT.line[k][from];
      for (; a;) add(from, pop_lsb(a));
    }
  }

  const int up = us == Color::White ? 8 : -8;
  const int last_rank = us == Color::White ? 7 : 0;
  const int second_rank = us == Color::White ? 1 : 6;
  auto add_pawn = [&](int from, int to) {
    if (!pinned_ok(from, to)) return;
    if (rank_of(to) == last_rank) {
      for (PieceType p : {PieceType::Queen, PieceType::Rook, PieceType::Bishop, PieceType::Knight})
        out.push({static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), MoveKind::Promotion, p});
    } else {
      add(from, to);
    }
  };
  for (Bits b = pieces(us, PieceType::Pawn); b;) {
    const int from = pop_lsb(b);
    const int one = from + up;
    if (!(occ & bit(one))) {
      if (mask & bit(one)) add_pawn(from, one);
      // Tried even if the single step is outside `mask`, because only the double step may block a
      // check. The square in between must still be empty.
      const int two = one + up;
      if (rank_of(from) == second_rank && !(occ & bit(two)) && (mask & bit(two))) add_pawn(from, two);
    }
    for (Bits t = kT.pawn[idx(us)][from] & enemy & mask; t;) add_pawn(from, pop_lsb(t));
    // Tested against `target` instead of `mask`, since the full test below also settles checks and
    // pins.
    if (ep_ >= 0 && (kT.pawn[idx(us)][from] & bit(ep_) & target)) {
      const int captured = ep_ - up;
      const Bits after = (occ ^ bit(from) ^ bit(captured)) | bit(ep_);
      const Bits rest = enemy & ~bit(captured);
      // Two pawns leave their squares at once, which the pin test does not see. With a white king
      // on a5, pawns on d5 and e5 and a black rook on h5, neither pawn is pinned, but d5xe6 opens
      // the whole rank. A check by a knight or by another pawn also rules the capture out.
      const bool exposed = (bishop_attacks(k, after) & enemy_diag & rest) || (rook_attacks(k, after) & enemy_straight & rest) ||
                           (kT.knight[k] & pieces(them, PieceType::Knight)) ||
                           (kT.pawn[idx(us)][k] & pieces(them, PieceType::Pawn) & rest);
      if (!exposed)
        out.push({static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(ep_), MoveKind::EnPassant, PieceType::None});
    }
  }
  if (target == ~Bits{0}) add_castles(out, checkers);
}

void Position::legal_moves(MoveList& out) const { generate(out, ~Bits{0}); }

// Castling is never among these moves; it is generated only for the whole board.
void Position::legal_moves_to(int square, MoveList& out) const { generate(out, bit(square)); }

bool Position::is_checkmate() const {
  if (!in_check()) return false;
  MoveList moves;
  generate(moves, ~Bits{0});
  return moves.empty();
}

// The move must be legal here, as nothing is checked. Squares are cleared before they are filled,
// as put requires.
void Position::play(const Move& m) {
  const Color us = side_;
  const Piece mover = piece_at(m.from);
  const int back = us == Color::White ? 0 : 56;
  count_on(halfmove_);
  if (mover.type == PieceType::Pawn) halfmove_ = 0;
  // Kept because an en-passant capture still needs the old square after `ep_` is cleared.
  const int old_ep = ep_;
  ep_ = -1;
  if (m.kind == MoveKind::Castle) {
    const int kto = standard_to(m);
    const int rto = back + (m.to > m.from ? 5 : 3);
    // Both pieces come off before either is put back: in Chess960 one may land where the other
    // stood, or on its own square.
    remove(m.from);
    remove(m.to);
    put(kto, {PieceType::King, us});
    put(rto, {PieceType::Rook, us});
  } else {
    if (board_[m.to]) {
      halfmove_ = 0;
      remove(m.to);
    }
    remove(m.from);
    if (m.kind == MoveKind::EnPassant) remove(old_ep + (us == Color::White ? -8 : 8));
    put(m.to, {m.kind == MoveKind::Promotion ? m.promotion : mover.type, us});
    // The middle square is the one passed over: e2 (12) to e4 (28) gives e3 (20).
    if (mover.type == PieceType::Pawn && (m.to - m.from == 16 || m.from - m.to == 16)) ep_ = (m.from + m.to) / 2;
  }
  if (mover.type == PieceType::King) castle_rooks_ &= ~(us == Color::White ? kRank1 : kRank8);
  // Covers a rook that leaves its square as well as one captured on it; for other squares there is
  // no right to clear.
  castle_rooks_ &= ~(bit(m.from) | bit(m.to));
  if (us == Color::Black) count_on(fullmove_);
  side_ = opposite(us);
}

// Refused in check, since passing would leave the king to be taken; the position is then
// unchanged.
bool Position::play_null() {
  if (in_check()) return false;
  ep_ = -1;
  count_on(halfmove_);
  if (side_ == Color::Black) count_on(fullmove_);
  side_ = opposite(side_);
  return true;
}

// Counts the move sequences of the given depth, a check on move generation: 20 from the start at
// depth 1 and 400 at depth 2. The last level only takes the size of the list. Each move is played
// on a copy, as there is no way to take one back.
std::uint64_t perft(const Position& position, int depth) {
  MoveList moves;
  position.legal_moves(moves);
  if (depth <= 1) return depth == 1 ? moves.size() : 1;
  std::uint64_t total = 0;
  for (const Move& m : moves) {
    Position next = position;
    next.play(m);
    total += perft(next, depth - 1);
  }
  return total;
}

}  // namespace quendral::chess
