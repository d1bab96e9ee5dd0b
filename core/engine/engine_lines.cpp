/*
 * Reads the UCI output of an engine into an EngineReport and turns the result into lines with
 * readable moves and scores. The report has two linked parts: `lines` holds slots found by their
 * first move, and `places` says which first move stands at each rank. take_info_line updates both
 * for each info line, and take_best_move fills the first rank when no moves are known for it.
 * ranked_slots then joins the two in rank order, and line_of_slot replays a slot's moves from a
 * FEN. `places` must have its size before the first info line, because ranks beyond it are
 * dropped.
 */
#include "core/engine/engine_lines.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "core/chess/position_keys.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

// The whole word must be the number: "12x", an empty word, a value out of range for T, or "-1" for
// an unsigned T give nullopt.
template <class T>
std::optional<T> number_of(std::string_view word) {
  T value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

// Compares whole words, so a search for "pv" doesn't stop at "multipv". Gives the first match.
std::optional<std::size_t> index_of(const std::vector<std::string_view>& words, std::string_view word) {
  const auto at = std::find(words.begin(), words.end(), word);
  if (at == words.end()) return std::nullopt;
  return static_cast<std::size_t>(at - words.begin());
}

// The 0 for other types equals what uci_move uses for a word without a promotion letter.
char promotion_letter(chess::PieceType type) {
  switch (type) {
    case chess::PieceType::Knight: return 'n';
    case chess::PieceType::Bishop: return 'b';
    case chess::PieceType::Rook: return 'r';
    case chess::PieceType::Queen: return 'q';
    default: return 0;
  }
}

// A square written as file letter and rank digit.
std::optional<std::uint8_t> square_of(char file, char rank) {
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return std::nullopt;
  // Squares count from a1 = 0 along the ranks: e4 is 3 * 8 + 4 = 28, h8 is 63.
  return static_cast<std::uint8_t>((rank - '1') * 8 + (file - 'a'));
}

// The legal move a UCI word names: the king's two-square castling and the
// king onto its rook both read.
std::optional<chess::Move> uci_move(const chess::Position& position, std::string_view word) {
  if (word.size() != 4 && word.size() != 5) return std::nullopt;
  const auto from = square_of(word[0], word[1]);
  const auto to = square_of(word[2], word[3]);
  if (!from || !to) return std::nullopt;
  char promotion = 0;
  if (word.size() == 5) {
    // An upper-case letter is accepted too: "e7e8Q" reads as "e7e8q".
    promotion = static_cast<char>(word[4] >= 'A' && word[4] <= 'Z' ? word[4] - 'A' + 'a' : word[4]);
    if (promotion != 'q' && promotion != 'r' && promotion != 'b' && promotion != 'n') return std::nullopt;
  }
  chess::MoveList moves;
  position.legal_moves(moves);
  for (const chess::Move& move : moves) {
    // Both sides must agree on the promotion: "e7e8" doesn't match a promoting pawn, and "e2e4q"
    // matches no plain move.
    const char letter = move.kind == chess::MoveKind::Promotion ? promotion_letter(move.promotion) : 0;
    if (letter != promotion) continue;
    if (move.from == *from && (move.to == *to || chess::standard_to(move) == *to)) return move;
  }
  return std::nullopt;
}

// The engine's own mate distance, not folded: #250 stays #250.
std::string score_text(const LineSlot& slot) {
  // A mate distance goes before a centipawn score. It is widened to 64 bits, so negating even the
  // smallest 32-bit value can't overflow.
  if (slot.mate) {
    const std::int64_t n = *slot.mate;
    return n >= 0 ? "#" + std::to_string(n) : "#\u2212" + std::to_string(-n);
  }
  if (slot.cp) return format_eval({*slot.cp, false});
  return {};
}

}  // namespace

std::string search_limit_text(const SearchLimit& limit) {
  if (const auto* t = std::get_if<SearchTime>(&limit)) return "Time(" + std::to_string(t->ms) + ")";
  if (const auto* d = std::get_if<SearchDepth>(&limit)) return "Depth(" + std::to_string(d->plies) + ")";
  return "Nodes(" + std::to_string(std::get<SearchNodes>(limit).nodes) + ")";
}

// Values are pulled into range rather than refused: depth 0 becomes 1 and 200 becomes 99. An
// unknown kind means a time limit.
SearchLimit search_limit_of(std::string_view kind, std::uint32_t ms, std::uint32_t depth, std::uint64_t nodes) {
  if (kind == "depth") return SearchDepth{std::clamp<std::uint32_t>(depth, 1, 99)};
  if (kind == "nodes") return SearchNodes{std::clamp<std::uint64_t>(nodes, 1000, 10000000000ULL)};
  return SearchTime{std::clamp<std::uint32_t>(ms, 50, 600000)};
}

namespace {

std::string_view first_word(const LineSlot& slot) { return slot.moves.empty() ? std::string_view() : slot.moves[0]; }

// The pointer goes into report.lines, so it is invalid after a push_back there. An empty `move`
// finds a slot without moves.
LineSlot* line_of_move(EngineReport& report, std::string_view move) {
  const auto at = std::find_if(report.lines.begin(), report.lines.end(),
                               [&](const LineSlot& slot) { return first_word(slot) == move; });
  return at == report.lines.end() ? nullptr : &*at;
}

// `move` stands at `place` now, and nowhere else.
void put_in_place(EngineReport& report, std::size_t place, std::string_view move) {
  // With places e2e4, d2d4, putting d2d4 first leaves d2d4 and an empty place. An empty move is
  // exempt, as it names no particular line. `move` must not view a string held in `places`, since
  // the reset would destroy it before it is copied.
  if (!move.empty())
    for (std::optional<std::string>& other : report.places)
      if (other == move) other.reset();
  report.places[place] = std::string(move);
}

}  // namespace

// With Black to move, "info depth 12 multipv 2 score cp 35 pv e7e5 g1f3" puts e7e5 at places[1]
// and stores a slot with cp -35 and two moves; the report's depth stays, as the line isn't rank 1.
void take_info_line(std::string_view line, bool black_to_move, EngineReport& report) {
  const std::vector<std::string_view> words = split_at_white_space(line);
  if (words.empty() || words[0] != "info") return;
  const auto pv = index_of(words, "pv");
  if (!pv) return;
  std::size_t number = 1;
  if (auto at = index_of(words, "multipv"); at && *at + 1 < words.size())
    number = number_of<std::size_t>(words[*at + 1]).value_or(1);
  // Ranks count from 1, so 0 would underflow the index below.
  if (number == 0 || number > report.places.size()) return;
  const std::string_view first = *pv + 1 < words.size() ? words[*pv + 1] : std::string_view();
  const bool bound = index_of(words, "lowerbound") || index_of(words, "upperbound");
  // A line without a score keeps the one its place had.
  LineSlot slot;
  // Must run before put_in_place, which overwrites the move this place held and with it the way to
  // the old score.
  if (const std::optional<std::string>& before = report.places[number - 1])
    if (const LineSlot* had = line_of_move(report, *before)) {
      slot.cp = had->cp;
      slot.mate = had->mate;
    }
  put_in_place(report, number - 1, first);
  // A line with a bound still moves its first move to this rank, but its depth, score and moves
  // are not taken.
  if (bound) return;
  if (number == 1)
    if (auto at = index_of(words, "depth"); at && *at + 1 < words.size())
      if (auto d = number_of<std::uint32_t>(words[*at + 1])) report.depth = *d;
  if (auto at = index_of(words, "score")) {
    std::optional<std::int32_t> value;
    if (*at + 2 < words.size()) value = number_of<std::int32_t>(words[*at + 2]);
    // UCI scores are from the side to move; negating them for Black gives White's view. INT32_MIN
    // has no positive counterpart, so it becomes INT32_MAX.
    if (value && black_to_move) value = *value == INT32_MIN ? INT32_MAX : -*value;
    const bool mate = *at + 1 < words.size() && words[*at + 1] == "mate";
    // Both are cleared so that a slot holds a mate or a centipawn score, not both. A score whose
    // number can't be read leaves neither.
    slot.cp.reset();
    slot.mate.reset();
    if (value) (mate ? slot.mate : slot.cp) = value;
  }
  slot.moves.assign(words.begin() + static_cast<std::ptrdiff_t>(*pv) + 1, words.end());
  // One slot per first move: a newer line replaces the older one, even if that came in at another
  // rank.
  if (LineSlot* had = line_of_move(report, first)) *had = std::move(slot);
  else report.lines.push_back(std::move(slot));
}

// A fallback for a search that ended without moves for the first rank; when that rank has a line
// with moves, the best move changes nothing.
void take_best_move(std::string_view move, EngineReport& report) {
  if (report.places.empty() || move.empty()) return;
  std::optional<std::string>& first = report.places[0];
  const LineSlot* had = first ? line_of_move(report, *first) : nullptr;
  if (had && !had->moves.empty()) return;
  LineSlot slot;
  // Keeps the score of a first line that came without moves and gives it the best move.
  if (had) slot = *had;
  slot.moves = {std::string(move)};
  put_in_place(report, 0, move);
  if (LineSlot* same = line_of_move(report, move)) {
    if (same->moves.empty()) *same = std::move(slot);
  } else {
    report.lines.push_back(std::move(slot));
  }
}

// A place is skipped when it is empty or its move has no slot, as after a line with just a bound,
// so the result can be shorter than `places`. Slots that no place names are left out.
std::vector<LineSlot> ranked_slots(const EngineReport& report) {
  std::vector<LineSlot> out;
  for (const std::optional<std::string>& place : report.places) {
    if (!place) continue;
    const auto at = std::find_if(report.lines.begin(), report.lines.end(),
                                 [&](const LineSlot& slot) { return first_word(slot) == *place; });
    if (at != report.lines.end()) out.push_back(*at);
  }
  return out;
}

// A FEN that doesn't parse still gives a line if there is a score, just without moves.
std::optional<EngineLine> line_of_slot(const LineSlot& slot, std::string_view fen) {
  EngineLine line;
  line.cp = slot.cp;
  line.mate = slot.mate;
  line.score_text = score_text(slot);
  if (std::optional<chess::Position> position = chess::parse_fen(chess::complete_fen(fen))) {
    for (const std::string& word : slot.moves) {
      const std::optional<chess::Move> move = uci_move(*position, word);
      // The first word that is no legal move ends the line; the moves before it are kept.
      if (!move) break;
      // The move is described before it is played, because the description needs the position it
      // is made from.
      chess::PlayedMove played = chess::describe_move(*position, *move);
      line.san.push_back(played.san);
      position->play(*move);
      line.moves.push_back(std::move(played));
    }
  }
  if (!line.moves.empty()) line.first = line.moves.front();
  if (line.moves.empty() && !line.cp && !line.mate) return std::nullopt;
  return line;
}

// A mate distance of 0 has no sign to tell who wins, so it is passed over for the centipawn score,
// or for nothing.
std::optional<Evaluation> line_evaluation(const EngineLine& line) {
  if (line.mate && *line.mate != 0) return mate_evaluation(*line.mate);
  if (line.cp) return Evaluation{*line.cp, false};
  return std::nullopt;
}

}  // namespace quendral
