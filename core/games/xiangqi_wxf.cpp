/*
 * Turns a four-character WXF move into an origin and a target on a board of ten rows of nine
 * points, indexed row * 9 + file with row 0 at the top. resolve_xiangqi_wxf takes the text apart,
 * gathers the mover's pieces of that kind on a file, settles on one and computes where it lands.
 * The same target calculation serves both to choose among several pieces and to produce the final
 * answer. The position is only read.
 */
#include "core/games/xiangqi_wxf.h"

#include <algorithm>
#include <cstdlib>

namespace quendral {
namespace {

bool red_piece(char c) { return c >= 'A' && c <= 'Z'; }
char lower_piece(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Each side counts files from its own right: number 2 is index 7 for Red and index 1 for Black. A
// number outside 1 to 9 gives an index off the board, so callers check the range first.
int wxf_file_index(bool red, int number) { return red ? 9 - number : number - 1; }

bool target_free(const XiangqiPosition& position, std::uint8_t target) {
  const char there = position.points[target];
  // Upper case marks Red's pieces, so a target is refused just when one of the mover's own stands
  // there.
  return there == '\0' || red_piece(there) != position.red_to_move;
}

}  // namespace

std::vector<std::uint8_t> xiangqi_file_pieces(const XiangqiPosition& position, std::uint8_t file,
                                              std::uint8_t first_row, std::uint8_t end_row, char kind) {
  std::vector<std::uint8_t> out;
  // A file above 8 yields an empty list and an end_row above 10 is cut to the board, which keeps
  // the index below 90.
  for (unsigned row = first_row; row < end_row && row < 10 && file < 9; ++row) {
    const auto index = static_cast<std::uint8_t>(row * 9 + file);
    const char c = position.points[index];
    if (c != '\0' && red_piece(c) == position.red_to_move && lower_piece(c) == kind) out.push_back(index);
  }
  return out;
}

std::optional<std::uint8_t> xiangqi_wxf_move_matches(bool red, std::uint8_t from, char kind, char direction,
                                                     std::uint8_t number, int forward) {
  const int row = from / 9, file = from % 9;
  int target_row = row, target_file = file;
  if (kind == 'c' || kind == 'k' || kind == 'p' || kind == 'r') {
    // For these kinds the digit counts rows after a sign but names the target file after '.' or
    // '='. Red's C2.5 from index 70 (row 7, file 7) gives file 9 - 5 = 4 and target 7 * 9 + 4 =
    // 67.
    if (direction == '+') target_row = row + number * forward;
    else if (direction == '-') target_row = row - number * forward;
    else if (direction == '.' || direction == '=') {
      if (number < 1 || number > 9) return std::nullopt;
      target_file = wxf_file_index(red, number);
    } else {
      return std::nullopt;
    }
  } else if (kind == 'a' || kind == 'b' || kind == 'n') {
    if ((direction != '+' && direction != '-') || number < 1 || number > 9) return std::nullopt;
    target_file = wxf_file_index(red, number);
    // Here the digit is the target file, and the sideways distance fixes the number of rows.
    // Black's H8+7 from index 7 goes to file 6, distance 1, hence two rows: 2 * 9 + 6 = 24.
    const int distance = std::abs(target_file - file);
    int rows = 0;
    if (kind == 'n' && distance == 2) rows = 1;
    else if (kind == 'n' && distance == 1) rows = 2;
    else if (kind == 'b' && distance == 2) rows = 2;
    else if (kind == 'a' && distance == 1) rows = 1;
    else return std::nullopt;
    target_row = direction == '+' ? row + rows * forward : row - rows * forward;
  } else {
    return std::nullopt;
  }
  // Only the row can leave the board, since the file comes from a checked digit or from the
  // origin; this must precede the narrowing to eight bits.
  if (target_row < 0 || target_row > 9) return std::nullopt;
  return static_cast<std::uint8_t>(target_row * 9 + target_file);
}

std::optional<std::uint8_t> find_xiangqi_wxf_move(std::span<const std::uint8_t>& candidates,
                                                  const XiangqiPosition& position, char kind, char direction,
                                                  std::uint8_t number, int forward) {
  while (!candidates.empty()) {
    const std::uint8_t from = candidates.front();
    // The candidate leaves the span before it is tried, so another call with the same span goes on
    // after the last match.
    candidates = candidates.subspan(1);
    const auto target = xiangqi_wxf_move_matches(position.red_to_move, from, kind, direction, number, forward);
    if (target && target_free(position, *target)) return from;
  }
  return std::nullopt;
}

std::optional<XiangqiMoveSquares> resolve_xiangqi_wxf(const XiangqiPosition& position, std::string_view move) {
  if (move.size() != 4) return std::nullopt;
  // The sign of a tandem move stands before the piece letter or after it
  // ("+R+1", "R++1").
  const bool sign_first = move[0] == '+' || move[0] == '-';
  const bool tandem = sign_first || move[1] == '+' || move[1] == '-';
  const char sign = sign_first ? move[0] : move[1];
  char kind = lower_piece(sign_first ? move[1] : move[0]);
  // Both letters in use for these pieces are accepted, but the position is searched for b, k and n
  // only.
  if (kind == 'e') kind = 'b';
  else if (kind == 'g') kind = 'k';
  else if (kind == 'h') kind = 'n';
  if (std::string_view("abcknpr").find(kind) == std::string_view::npos) return std::nullopt;
  const char direction = move[2];
  if (move[3] < '0' || move[3] > '9') return std::nullopt;
  const auto number = static_cast<std::uint8_t>(move[3] - '0');
  const bool red = position.red_to_move;
  const int forward = red ? -1 : 1;
  std::optional<std::uint8_t> from;
  if (tandem) {
    // A tandem move names no file, so the first file from the left holding two or more such pieces
    // is taken.
    for (std::uint8_t file = 0; file < 9 && !from; ++file) {
      std::vector<std::uint8_t> pieces = xiangqi_file_pieces(position, file, 0, 10, kind);
      if (pieces.size() < 2) continue;
      // The list runs from the top row down and Red advances upwards; reversing it puts the
      // foremost piece last for either side.
      if (red) std::reverse(pieces.begin(), pieces.end());
      from = sign == '+' ? pieces.back() : pieces.front();
    }
  } else {
    if (move[1] < '1' || move[1] > '9') return std::nullopt;
    const int file = wxf_file_index(red, move[1] - '0');
    const std::vector<std::uint8_t> pieces =
        xiangqi_file_pieces(position, static_cast<std::uint8_t>(file), 0, 10, kind);
    // A lone piece is taken untested, because the target is checked below in any case.
    if (pieces.size() == 1) {
      from = pieces.front();
    } else if (pieces.size() > 1) {
      std::span<const std::uint8_t> candidates(pieces);
      from = find_xiangqi_wxf_move(candidates, position, kind, direction, number, forward);
    }
  }
  if (!from) return std::nullopt;
  const auto target = xiangqi_wxf_move_matches(red, *from, kind, direction, number, forward);
  // A move such as R1.1 computes its own origin as the target and is turned down here.
  if (!target || *target == *from || !target_free(position, *target)) return std::nullopt;
  return XiangqiMoveSquares{*from, *target};
}

}  // namespace quendral
