/*
 * Plays one written move on a copy of the board, leaving the given board as it was.
 * resolve_draughts_move turns the text into squares, checks that the moving side owns the piece,
 * and takes an unmarked diagonal step to a neighbouring square directly. For other moves it asks
 * find_capture_sequences for the captures open to that piece and picks the one that fits the
 * written squares. The search state is passed from move to move, so its budget and cached answers
 * are shared, and it must stay with one variant.
 */
#include "core/chess/draughts_moves.h"

#include <algorithm>

namespace quendral::chess {
namespace {

bool is_white_piece(std::uint8_t code) { return code == 1 || code == 2; }
bool is_black_piece(std::uint8_t code) { return code == 3 || code == 4; }
bool is_man(std::uint8_t code) { return code == 1 || code == 3; }

bool on_promotion_row(const DraughtsBoard& board, bool white, std::uint8_t index) {
  const unsigned row = index / board.variant.width;
  return white ? row == 0 : row == board.variant.height - 1u;
}

}  // namespace

// Judges by board.white_to_move, so it needs the board from before the move, while the capturing
// side is still to move.
bool reaches_promotion_row(const std::vector<std::uint8_t>& path, const DraughtsBoard& board) {
  for (std::uint8_t square : path)
    if (on_promotion_row(board, board.white_to_move, square)) return true;
  return false;
}

std::optional<std::vector<std::uint8_t>> draughts_move_squares(std::uint8_t width, std::uint8_t height,
                                                               std::string_view text) {
  std::vector<std::uint8_t> squares;
  std::size_t start = 0;
  // The loop runs one past the end so that the last square is closed like the others. An empty
  // piece, as in "32--28", refuses the whole move.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '-' && text[i] != 'x' && text[i] != 'X' && text[i] != ':') continue;
    const auto square = draughts_square_index(width, height, text.substr(start, i - start));
    if (!square) return std::nullopt;
    squares.push_back(*square);
    start = i + 1;
  }
  return squares;
}

std::optional<std::vector<CaptureSequence>> find_capture_sequences(const DraughtsBoard& board, std::uint8_t start,
                                                                   CaptureSearchState& search) {
  // The key holds neither variant nor side: the piece on `start` gives the side, but a cache used
  // across variants would return wrong captures.
  const auto key = std::make_pair(board.squares, start);
  if (const auto cached = search.cache.find(key); cached != search.cache.end()) {
    // A cached answer costs its number of sequences, at least 1, so repeated lookups use up the
    // budget too. Once it hits 0, later searches return none as well.
    const std::uint64_t cost = std::max<std::uint64_t>(1, cached->second.size());
    if (search.budget < cost) {
      search.budget = 0;
      return std::nullopt;
    }
    search.budget -= cost;
    return cached->second;
  }
  const DraughtsVariant& v = board.variant;
  const int width = v.width, height = v.height;
  const std::uint8_t piece = board.squares[start];
  const bool white = is_white_piece(piece);
  // The start square counts as empty because the piece has left it, so a capture may pass over it
  // or end there. Captured pieces stay on the board during the search and still block the way.
  const auto occupied = [&](int index) { return index != start && board.squares[index] != 0; };
  const auto opponent = [&](int index) {
    return white ? is_black_piece(board.squares[index]) : is_white_piece(board.squares[index]);
  };

  // One partly played capture. Each carries its own path and captured list, so branches do not
  // disturb each other.
  struct Entry {
    std::vector<std::uint8_t> path;
    std::uint8_t square;
    bool as_man;
    std::vector<std::uint8_t> captured;
  };
  std::vector<CaptureSequence> found;
  std::vector<Entry> stack{Entry{{start}, start, is_man(piece), {}}};
  std::uint32_t counter = 0;
  static constexpr int kDirections[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

  while (!stack.empty()) {
    Entry entry = std::move(stack.back());
    stack.pop_back();
    if (search.budget == 0) return std::nullopt;
    --search.budget;
    // Reaching the step limit ends the search with the sequences found so far, which are cached
    // and returned; running out of budget returns none and caches nothing.
    if (++counter >= DRAUGHTS_SEARCH_STEPS) break;

    struct Continuation {
      std::uint8_t landing, jumped;
    };
    std::vector<Continuation> next;
    const int column = entry.square % width, row = entry.square / width;
    const int forward = white ? -1 : 1;
    for (const auto& d : kDirections) {
      if (entry.as_man && !v.men_capture_backwards && d[1] != forward) continue;
      int c = column + d[0], r = row + d[1];
      const auto on_board = [&](int cc, int rr) { return cc >= 0 && cc < width && rr >= 0 && rr < height; };
      if (!entry.as_man && v.flying_kings) {
        // A flying king slides over empty squares to the first piece; a man or short king looks
        // only at the adjacent square.
        while (on_board(c, r) && !occupied(r * width + c)) {
          c += d[0];
          r += d[1];
        }
      }
      if (!on_board(c, r) || !occupied(r * width + c)) continue;
      const int jumped = r * width + c;
      // A piece may be jumped only once in a sequence; meeting it again closes that direction.
      if (!opponent(jumped) ||
          std::find(entry.captured.begin(), entry.captured.end(), jumped) != entry.captured.end())
        continue;
      int lc = c + d[0], lr = r + d[1];
      // A flying king may land on any free square behind the piece, and each is its own branch, as
      // the choice affects what can be taken next.
      while (on_board(lc, lr) && !occupied(lr * width + lc)) {
        next.push_back({static_cast<std::uint8_t>(lr * width + lc), static_cast<std::uint8_t>(jumped)});
        if (entry.as_man || !v.flying_kings) break;
        lc += d[0];
        lr += d[1];
      }
    }
    // Only captures that cannot go on are recorded. A piece that can take nothing yields an empty
    // list, which is not the same as none.
    if (next.empty() && !entry.captured.empty()) found.push_back({entry.path, entry.captured});
    for (const Continuation& n : next) {
      Entry grown{entry.path, n.landing, entry.as_man, entry.captured};
      grown.path.push_back(n.landing);
      grown.captured.push_back(n.jumped);
      if (entry.as_man && on_promotion_row(board, white, n.landing)) {
        // In type 21 a man's capture ends on the promotion row. In type 25 it goes on as a king.
        // In other types it goes on as a man.
        if (v.game_type == 21) {
          found.push_back({grown.path, grown.captured});
          continue;
        }
        if (v.game_type == 25) grown.as_man = false;
      }
      if (search.budget == 0) return std::nullopt;
      --search.budget;
      if (++counter >= DRAUGHTS_SEARCH_STEPS) continue;
      stack.push_back(std::move(grown));
    }
  }
  if (search.cache.size() < DRAUGHTS_CACHE_ENTRIES) search.cache.emplace(key, found);
  return found;
}

std::optional<PlayedDraughtsMove> resolve_draughts_move(const DraughtsBoard& board, std::string_view text,
                                                        CaptureSearchState& search) {
  const DraughtsVariant& v = board.variant;
  if (v.width == 0 || board.squares.size() != static_cast<std::size_t>(v.width) * v.height) return std::nullopt;
  const auto written = draughts_move_squares(v.width, v.height, text);
  if (!written || written->size() < 2) return std::nullopt;
  const bool capture_mark = text.find_first_of(":xX") != std::string_view::npos;
  const std::uint8_t start = written->front(), target = written->back();
  const std::uint8_t piece = board.squares[start];
  if (board.white_to_move ? !is_white_piece(piece) : !is_black_piece(piece)) return std::nullopt;

  DraughtsBoard after = board;
  bool crown = false;
  const int width = v.width;
  const int drow = target / width - start / width, dcol = target % width - start % width;
  const bool neighbour = std::abs(drow) == 1 && std::abs(dcol) == 1;
  // A capture may be written with "-", so a longer unmarked move is searched as well. If no
  // capture fits, it is played as a plain move.
  if (!(neighbour && !capture_mark)) {
    const auto sequences = find_capture_sequences(board, start, search);
    if (!sequences) return std::nullopt;
    const CaptureSequence* taken = nullptr;
    for (const CaptureSequence& s : *sequences) {
      // "32x23" names only the ends, so several routes may fit. Squares written in between must
      // lie on the path, in whatever order, and the route taking most pieces wins, the later one
      // on a tie.
      if (s.path.back() != target) continue;
      bool holds_all = true;
      for (std::size_t i = 1; i + 1 < written->size(); ++i)
        holds_all = holds_all && std::find(s.path.begin(), s.path.end(), (*written)[i]) != s.path.end();
      if (!holds_all) continue;
      if (!taken || s.captured.size() >= taken->captured.size()) taken = &s;
    }
    if (taken) {
      for (std::uint8_t square : taken->captured) after.squares[square] = 0;
      if (v.game_type == 25 && reaches_promotion_row(taken->path, board)) crown = true;
    } else if (capture_mark) {
      if (v.game_type == 20 || v.game_type == 21) return std::nullopt;
      bool removed = false;
      // Without a matching sequence, the legs are walked as written: each must be diagonal, and
      // opposing pieces strictly between its ends are removed.
      for (std::size_t i = 0; i + 1 < written->size(); ++i) {
        const int a = (*written)[i], b = (*written)[i + 1];
        const int rows = b / width - a / width, columns = b % width - a % width;
        if (rows == 0 || std::abs(rows) != std::abs(columns)) return std::nullopt;
        const int step_r = rows > 0 ? 1 : -1, step_c = columns > 0 ? 1 : -1;
        for (int k = 1; k < std::abs(rows); ++k) {
          // On 8 × 8, the leg from 33 to 19 goes up and right, a step of -8 + 1 = -7, so the
          // square between is 26.
          const int square = a + k * (step_r * width + step_c);
          const std::uint8_t code = after.squares[square];
          if (board.white_to_move ? is_black_piece(code) : is_white_piece(code)) {
            after.squares[square] = 0;
            removed = true;
          }
        }
      }
      if (!removed) return std::nullopt;
    }
  }
  if (target != start && after.squares[target] != 0) return std::nullopt;
  // The start is cleared before the target is set, since a circular capture ends where it began
  // and the piece would otherwise vanish.
  after.squares[start] = 0;
  std::uint8_t landed = piece;
  if (is_man(piece) && (on_promotion_row(board, board.white_to_move, target) || crown))
    landed = board.white_to_move ? 2 : 4;
  after.squares[target] = landed;
  // The number rises after the move of the side that goes second: Black when White begins, White
  // when Black begins.
  if (board.white_to_move == v.black_first) ++after.move_number;
  after.white_to_move = !board.white_to_move;
  return PlayedDraughtsMove{std::move(after), start, target};
}

}  // namespace quendral::chess
