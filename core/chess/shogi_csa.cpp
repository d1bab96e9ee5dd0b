// The CSA form of shogi records: comma-separated ASCII statements for the
// players, header keys, the start position, moves such as +7776FU and the
// "%" words that end a game.

#include <cctype>

#include "core/base/trim.h"
#include "core/chess/shogi_reading.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

// Zero gives none, which is how the "00" of a drop or a piece in hand is told from a square.
std::optional<int> csa_digit(char c) {
  if (c < '1' || c > '9') return std::nullopt;
  return c - '0';
}

// State carried from one statement to the next. `pending` collects a start position that may be
// spread over several statements and is handed over once, before the first move or at the end of
// the text; `last` is the node of the latest move, none before the first.
struct CsaReading {
  ShogiReading& reading;
  std::optional<ShogiPosition> pending;
  bool black_first = true;
  bool moves_ended = false;
  std::optional<std::uint32_t> last;

  // Row and piece statements build on an empty board, unlike "PI", which begins with the full
  // set-up.
  ShogiPosition& pending_or_empty() {
    if (!pending) pending = ShogiPosition{};
    return *pending;
  }
  void take_pending() {
    if (!pending) return;
    // The side is written in only now, because the "+" or "-" statement may come after the pieces.
    pending->black_to_move = black_first;
    reading.set_start(*pending);
    pending.reset();
  }

  // Ends the moves, and sets a result only if none is there yet. Most words are judged by the side
  // to move: after Black's first move White is to move, so "TORYO" means White gives up and Black,
  // the first player, gets "1-0".
  void special(std::string_view name) {
    moves_ended = true;
    GameRecord& record = reading.record;
    if (!record.result.empty()) return;
    const bool black_to_move = reading.position_at(last).black_to_move;
    if (name == "TORYO" || name == "TSUMI" || name == "TIME_UP" || name == "ILLEGAL_MOVE")
      record.result = black_to_move ? "0-1" : "1-0";
    else if (name == "KACHI") record.result = black_to_move ? "1-0" : "0-1";
    else if (name == "JISHOGI" || name == "HIKIWAKE" || name == "SENNICHITE") record.result = "1/2-1/2";
    else if (name == "+ILLEGAL_ACTION") record.result = "0-1";
    else if (name == "-ILLEGAL_ACTION") record.result = "1-0";
    else record.result = "*";
  }

  // Expects exactly seven ASCII bytes, which `statement` checks: sign, from square, to square,
  // piece code.
  void move(std::string_view statement) {
    if (moves_ended) return;
    // The first move needs the finished start position in place before it is applied.
    if (reading.record.nodes.empty()) take_pending();
    // Later moves build on this one, so a move that cannot be read or applied ends them all.
    const auto fail = [&] {
      moves_ended = true;
      reading.note_failure(statement);
    };
    const auto to_file = csa_digit(statement[3]);
    const auto to_rank = csa_digit(statement[4]);
    const auto piece = csa_piece(statement.substr(5, 2));
    const bool digits = std::isdigit(static_cast<unsigned char>(statement[1])) &&
                        std::isdigit(static_cast<unsigned char>(statement[2]));
    if (!digits || !to_file || !to_rank || !piece) return fail();
    ShogiMove m;
    m.to = shogi_square(*to_file, *to_rank);
    m.kind = piece->kind;
    const auto from_file = csa_digit(statement[1]);
    const auto from_rank = csa_digit(statement[2]);
    // A zero in the from square marks a drop: +0055FU puts a pawn on file 5, rank 5.
    if (!from_file || !from_rank) {
      m.drop = true;
    } else {
      m.from = shogi_square(*from_file, *from_rank);
      // The code names the piece as it is after the move. "UM" is thus a promotion only if the
      // piece on the from square is still unpromoted; a bishop promoted earlier just moves.
      m.promote = piece->promoted && !reading.position_at(last).board[m.from].promoted;
    }
    m.same_square = last && reading.record.nodes[*last].to_square == m.to;
    // `last` advances only when the move was applied, so comments after a failed move stay with
    // the last good one.
    if (auto id = apply_shogi_move(reading, last, m)) last = id;
    else fail();
  }

  void statement(std::string_view s) {
    GameRecord& record = reading.record;
    if (s.starts_with('\'')) {
      std::string body;
      for (char c : s.substr(1))
        if (c != '*') body += c;
      const std::string_view text = trim_white_space(body);
      // A comment belongs to the move before it, or to the introduction when no move has been
      // read.
      if (last) append_shogi_comment(record.nodes[*last].comment_after, text);
      else append_shogi_comment(record.intro_comment, text);
      return;
    }
    if (s == "+" || s == "-") {
      // Once moves exist, a lone sign can no longer change who began.
      if (!record.nodes.empty()) return;
      black_first = s == "+";
      // A sign without any position statement means the standard set-up; one already pending is
      // kept.
      if (!pending) pending = ShogiPosition::start();
      return;
    }
    if (s.starts_with("N+")) return add_shogi_tag(record, "White", s.substr(2));
    if (s.starts_with("N-")) return add_shogi_tag(record, "Black", s.substr(2));
    if (s.starts_with('$')) {
      if (s.starts_with("$EVENT:")) add_shogi_tag(record, "Event", s.substr(7));
      else if (s.starts_with("$SITE:")) add_shogi_tag(record, "Site", s.substr(6));
      else if (s.starts_with("$START_TIME:")) add_shogi_tag(record, "Date", first_word_or_all(s.substr(12)));
      else if (s.starts_with("$OPENING:")) add_shogi_tag(record, "Opening", s.substr(9));
      return;
    }
    if (s.starts_with("PI")) {
      // Starts over from the full set-up and empties each listed square: "PI82HI22KA" clears 8-2
      // and 2-2. The piece codes are not compared with the board.
      pending = ShogiPosition::start();
      for (std::size_t at = 2; at + 4 <= s.size(); at += 4) {
        const auto file = csa_digit(s[at]);
        const auto rank = csa_digit(s[at + 1]);
        if (file && rank) pending->board[shogi_square(*file, *rank)] = ShogiPiece{};
      }
      return;
    }
    if (s.size() >= 2 && s[0] == 'P' && s[1] >= '1' && s[1] <= '9') {
      ShogiPosition& p = pending_or_empty();
      const int rank = s[1] - '0';
      // Each square takes three bytes, so a full row is 2 + 27 = 29 long. A shorter row leaves its
      // remaining squares as they were. The second group of "P2" lands at index (2 - 1) * 9 + 1 =
      // 10.
      for (int column = 0; column < 9 && 2 + column * 3 + 3 <= static_cast<int>(s.size()); ++column) {
        const std::string_view group = s.substr(2 + column * 3, 3);
        if (group[0] != '+' && group[0] != '-') continue;
        if (const auto piece = csa_piece(group.substr(1)))
          p.board[(rank - 1) * 9 + column] = ShogiPiece{piece->kind, group[0] == '+', piece->promoted};
      }
      return;
    }
    if (s.starts_with("P+") || s.starts_with("P-")) {
      ShogiPosition& p = pending_or_empty();
      const bool black = s[1] == '+';
      // Groups of four bytes: square, then piece. An unknown piece code skips its group only.
      for (std::size_t at = 2; at + 4 <= s.size(); at += 4) {
        const std::string_view group = s.substr(at, 4);
        const auto piece = csa_piece(group.substr(2));
        if (!piece) continue;
        if (group.starts_with("00")) {
          if (const auto slot = shogi_hand_slot(piece->kind)) {
            std::uint8_t& count = p.hands[black ? 0 : 1][*slot];
            // Repeated groups add up, to 18 at most, which also keeps the count far from wrapping.
            count = static_cast<std::uint8_t>(std::min(18, count + 1));
          }
          continue;
        }
        const auto file = csa_digit(group[0]);
        const auto rank = csa_digit(group[1]);
        if (file && rank) p.board[shogi_square(*file, *rank)] = ShogiPiece{piece->kind, black, piece->promoted};
      }
      return;
    }
    if (s.starts_with('%')) return special(s.substr(1));
    if (s.size() == 7 && (s[0] == '+' || s[0] == '-')) {
      // The move is cut by byte position, so a statement with other than ASCII bytes is ignored
      // here rather than ending the moves as a failure would.
      for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return;
      return move(s);
    }
  }
};

}  // namespace

// A promoted code gives the letter of its base piece plus the flag: "TO" is 'P' and promoted.
// Matching is exact, so lower case finds nothing.
std::optional<CsaPiece> csa_piece(std::string_view code) {
  struct Code {
    std::string_view code;
    char32_t kind;
    bool promoted;
  };
  static constexpr Code kCodes[] = {
      {"FU", 'P', false}, {"KY", 'L', false}, {"KE", 'N', false}, {"GI", 'S', false}, {"KI", 'G', false},
      {"KA", 'B', false}, {"HI", 'R', false}, {"OU", 'K', false}, {"TO", 'P', true},  {"NY", 'L', true},
      {"NK", 'N', true},  {"NG", 'S', true},  {"UM", 'B', true},  {"RY", 'R', true},
  };
  for (const Code& c : kCodes)
    if (c.code == code) return CsaPiece{c.kind, c.promoted};
  return std::nullopt;
}

// Goes through the text line by line in file order, which matters because each statement acts on
// the state left by those before it.
void read_csa_text(ShogiReading& reading, std::string_view text) {
  CsaReading csa{reading, std::nullopt, true, false, std::nullopt};
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = shogi_text_line(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty()) continue;
    // Comment lines are passed on whole, as a comma in them is just text.
    if (line.starts_with('\'')) {
      csa.statement(line);
      continue;
    }
    std::string_view rest = line;
    while (true) {
      // One line may hold several statements: "+7776FU,T12" gives a move and then "T12", which
      // matches no form and is ignored. Empty parts are skipped.
      const std::size_t comma = rest.find(',');
      const std::string_view s = trim_end(rest.substr(0, comma));
      if (!s.empty()) csa.statement(s);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // A record without moves still gets its start position; otherwise the first move has already
  // handed it over.
  if (reading.record.nodes.empty()) csa.take_pending();
}

}  // namespace quendral::chess
