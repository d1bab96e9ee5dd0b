/*
 * Works out which draughts variant a game uses, turns written squares into board indexes, and
 * writes and reads the one-line position text. Detection tries the GameType tag, then the numbers
 * in the FEN tag, then the first move, and settles on type 20 when none of them tells. A board
 * index is row * width + column with row 0 at the top, and a written square is accepted only where
 * row + column is odd. Writer and row reader share one format: rows joined by "/", digits for runs
 * of empty squares, then a space, at which the reader stops.
 */
#include "core/chess/draughts_board.h"

#include <charconv>

#include "core/base/ascii_case.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

// One leading "+" is dropped and a digit must follow, so "-5" and "+-5" give none. The whole text
// must be a number that fits the type: read as std::uint8_t, "255" passes while "256" and "20 " do
// not.
template <typename Number>
std::optional<Number> plus_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The view points into `tags` and must not outlive them. A tag with an empty value still counts as
// found.
std::optional<std::string_view> first_tag_value(const DraughtsTags& tags, std::string_view name) {
  for (const auto& [n, v] : tags)
    if (ascii_equal_any_case(n, name)) return std::string_view(v);
  return std::nullopt;
}

// Even empty text gives one (empty) field, which is why the caller may read fields[0] unchecked.
std::vector<std::string_view> split_at_commas(std::string_view text) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t comma = text.find(',');
    out.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

DraughtsVariant draughts_variant_preset(std::uint8_t game_type) {
  switch (game_type) {
    case 20: return {false, true, true, 20, 10, 10};
    case 21: return {true, false, false, 21, 8, 8};
    case 23: return {true, true, true, 23, 8, 8};
    case 25: return {false, true, true, 25, 8, 8};
    case 26: return {false, true, true, 26, 8, 8};
    case 27: return {false, true, true, 27, 12, 12};
    default: return {false, false, false, game_type, 8, 8};
  }
}

DraughtsVariant detect_draughts_variant(const DraughtsTags& tags, std::optional<std::string_view> first_move) {
  if (const auto game_type = first_tag_value(tags, "GameType")) {
    const std::vector<std::string_view> fields = split_at_commas(*game_type);
    if (const auto number = plus_number<std::uint8_t>(fields[0])) {
      DraughtsVariant v = draughts_variant_preset(*number);
      // In "20,W,10,10" field 1 is the side that moves first and fields 2 and 3 are width and
      // height; what is absent or unreadable leaves the preset's value.
      if (fields.size() > 1 && fields[1].size() == 1) {
        const char side = ascii_lower(fields[1][0]);
        if (side == 'w') v.black_first = false;
        else if (side == 'b') v.black_first = true;
      }
      if (fields.size() > 3) {
        const auto w = plus_number<std::uint8_t>(fields[2]);
        const auto h = plus_number<std::uint8_t>(fields[3]);
        // Width and height are taken together or not at all. The limit of 12 keeps the highest
        // index at 143, which fits the byte that squares are stored in.
        const auto fits = [](std::optional<std::uint8_t> n) { return n && *n >= 4 && *n <= 12 && *n % 2 == 0; };
        if (fits(w) && fits(h)) {
          v.width = *w;
          v.height = *h;
        }
      }
      return v;
    }
  }
  if (const auto fen = first_tag_value(tags, "FEN")) {
    // An 8 × 8 board has 32 dark squares, so a higher number means a larger one: "W:W31-50:B1-20"
    // holds 50 and gives type 20. Numbers beyond 32 bits are passed over.
    bool large = false;
    for (std::size_t at = 0; at < fen->size();) {
      if (!((*fen)[at] >= '0' && (*fen)[at] <= '9')) {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < fen->size() && (*fen)[end] >= '0' && (*fen)[end] <= '9') ++end;
      if (const auto n = plus_number<std::uint32_t>(fen->substr(at, end - at)); n && *n > 32) large = true;
      at = end;
    }
    return draughts_variant_preset(large ? 20 : 21);
  }
  if (first_move) {
    // The start square decides: "11-15" gives 11, below 21, hence type 21, while "32-28" gives 32,
    // hence type 20. A start in letters yields no number and ends as 20 too.
    const std::size_t cut = first_move->find_first_of("xX:-");
    const auto n = plus_number<std::uint32_t>(first_move->substr(0, cut));
    return draughts_variant_preset(n && *n < 21 ? 21 : 20);
  }
  return draughts_variant_preset(20);
}

DraughtsVariant draughts_variant_of_game(const GameRecord& game) {
  std::optional<std::string_view> first;
  if (!game.root_moves.empty()) first = game.nodes[game.root_moves.front()].san;
  return detect_draughts_variant(game.tags, first);
}

Message draughts_variant_name(const DraughtsVariant& v) {
  const std::string size = std::to_string(v.width) + "\u00d7" + std::to_string(v.height);
  // A type 20 game whose tag changed the width gets the general message with its number and size.
  if (v.game_type == 20 && v.width == 10) return Message("draughts.international", {{"size", size}});
  if (v.game_type == 21 && v.width == 8) return Message("draughts.english", {{"size", size}});
  return Message("draughts.other", {{"n", std::to_string(v.game_type)}, {"size", size}});
}

std::optional<std::uint8_t> draughts_square_index(std::uint8_t width, std::uint8_t height, std::string_view token) {
  token = trim_white_space(token);
  if (token.empty() || token.size() > 3 || static_cast<unsigned char>(token.front()) >= 0x80) return std::nullopt;
  // A smaller width would make `half` 0 and the divisions below undefined.
  if (width < 2) return std::nullopt;
  bool digits = true;
  for (char c : token) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    // At most three digits get here, so the conversion cannot overflow.
    const unsigned n = static_cast<unsigned>(std::stoul(std::string(token)));
    if (n < 1 || n > static_cast<unsigned>(width) * height / 2) return std::nullopt;
    const unsigned half = width / 2u;
    const unsigned row = (n - 1) / half;
    const unsigned k = (n - 1) % half;
    // Even rows have their dark squares in odd columns, odd rows in even ones. On 10 × 10, number
    // 28 gives row 5, k 2, column 4, index 54.
    const unsigned column = row % 2 == 0 ? 2 * k + 1 : 2 * k;
    return static_cast<std::uint8_t>(row * width + column);
  }
  const char letter = ascii_lower(token.front());
  if (letter < 'a' || letter > 'z') return std::nullopt;
  const auto rank = plus_number<std::uint32_t>(token.substr(1));
  const unsigned column = static_cast<unsigned>(letter - 'a');
  if (!rank || column >= width || *rank < 1 || *rank > height) return std::nullopt;
  // Ranks count from the bottom, rows from the top: "a1" on 8 × 8 is row 7, column 0, index 56.
  const unsigned row = height - *rank;
  if ((row + column) % 2 == 0) return std::nullopt;
  return static_cast<std::uint8_t>(row * width + column);
}

std::string draughts_position_text(const DraughtsBoard& board) {
  std::string out;
  // A width of 0 is read as 1, since the row loop would otherwise never advance.
  const std::size_t width = board.variant.width == 0 ? 1 : board.variant.width;
  for (std::size_t row = 0; row * width < board.squares.size(); ++row) {
    if (row > 0) out += '/';
    unsigned empty = 0;
    for (std::size_t column = 0; column < width && row * width + column < board.squares.size(); ++column) {
      const std::uint8_t code = board.squares[row * width + column];
      if (code == 0) {
        ++empty;
        continue;
      }
      if (empty > 0) out += std::to_string(empty);
      empty = 0;
      out += code == 1 ? 'M' : code == 2 ? 'K' : code == 3 ? 'm' : 'k';
    }
    if (empty > 0) out += std::to_string(empty);
  }
  out += board.white_to_move ? " w" : " b";
  return out;
}

// The rows are views into the caller's text, which must outlive the reader. Empty text still
// yields one empty row.
DraughtsRowReader::DraughtsRowReader(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && white_space_length_at(text, end) == 0) ++end;
  text = text.substr(0, end);
  // After eleven cuts the remainder becomes the twelfth row, with any further "/" left in it.
  while (rows_.size() < 11) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) break;
    rows_.push_back(text.substr(0, slash));
    text.remove_prefix(slash + 1);
  }
  rows_.push_back(text);
}

std::optional<std::vector<char>> DraughtsRowReader::next() {
  if (at_ >= rows_.size()) return std::nullopt;
  const std::string_view row = rows_[at_++];
  std::vector<char> cells;
  // Digits collect here until another character or the row's end, so "10" is ten empty cells, not
  // one and none.
  std::optional<std::uint64_t> pending;
  const auto flush = [&] {
    if (pending) cells.insert(cells.end(), static_cast<std::size_t>(std::min<std::uint64_t>(*pending, 12)), 0);
    pending.reset();
  };
  for (char c : row) {
    if (cells.size() > 64) break;
    if (c >= '0' && c <= '9') {
      // The cap stops a long run of digits from overflowing; flush() then adds at most 12 cells
      // for it.
      pending = std::min<std::uint64_t>(pending.value_or(0) * 10 + static_cast<unsigned>(c - '0'), 1000000);
      continue;
    }
    flush();
    cells.push_back(c);
  }
  flush();
  // Long rows are cut to 12 cells, but short ones are not padded, so callers must check the
  // length.
  if (cells.size() > 12) cells.resize(12);
  return cells;
}

std::optional<std::vector<char>> parse_draughts_position(DraughtsRowReader& rows) { return rows.next(); }

}  // namespace quendral::chess
