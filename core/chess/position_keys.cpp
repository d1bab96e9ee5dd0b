/*
 * Turns FEN text into positions and positions into 64-bit Polyglot keys. Short or slightly wrong
 * text is first completed, then read with less and less of its detail until `Position::from_fen`
 * accepts it. A key is the XOR of entries from one random table, parsed from embedded text at
 * first use. `game_position_keys` joins both halves: it walks a game's main line and computes a
 * key from the stored FEN where a node has none.
 */
#include "core/chess/position_keys.h"

#include <algorithm>
#include <array>
#include <bit>

#include "core/chess/embedded_data.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

using Random64 = std::array<std::uint64_t, 781>;

// Lines not starting with "0x" are skipped, and a number ends at its first character that is no
// hex digit, so trailing punctuation does no harm. Entries the text does not reach stay 0.
Random64 read_random_table() {
  Random64 table{};
  std::string_view text = polyglot_random_text();
  std::size_t n = 0;
  while (!text.empty() && n < table.size()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.starts_with("0x")) continue;
    std::uint64_t v = 0;
    for (char c : line.substr(2)) {
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) break;
      v = v << 4 | static_cast<std::uint64_t>(d);
    }
    table[n++] = v;
  }
  return table;
}

const Random64& random64() {
  static const Random64 table = read_random_table();
  return table;
}

// The order matters: a FEN that both styles accept is read as a standard one.
std::optional<Position> read_either_style(const std::string& fen) {
  if (auto p = Position::from_fen(fen, CastlingStyle::Standard)) return p;
  return Position::from_fen(fen, CastlingStyle::Chess960);
}

}  // namespace

std::string complete_fen(std::string_view text) {
  // Indexed by the number of fields present: with 4 fields " 0 1" is added, with 6 nothing. Empty
  // input stays empty instead of becoming a position.
  static constexpr const char* kTails[] = {"", " w - - 0 1", " - - 0 1", " - 0 1", " 0 1", " 1", ""};
  const std::vector<std::string_view> fields = split_at_white_space(text);
  const std::size_t n = std::min<std::size_t>(fields.size(), 6);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += fields[i];
  }
  out += kTails[n];
  return out;
}

std::optional<Position> parse_fen(std::string_view text) {
  std::string c = complete_fen(text);
  if (auto p = read_either_style(c)) return p;
  // These views point into `c`, which must stay alive and unchanged while `join` is used.
  std::vector<std::string_view> f = split_at_white_space(c);
  if (f.size() != 6) return std::nullopt;
  auto join = [&](std::string_view castling, std::string_view ep) {
    return std::string(f[0]) + ' ' + std::string(f[1]) + ' ' + std::string(castling) + ' ' + std::string(ep) + ' ' +
           std::string(f[4]) + ' ' + std::string(f[5]);
  };
  // The en-passant square goes first because it is the smaller loss; castling rights are given up
  // only when that was not enough.
  if (auto p = read_either_style(join(f[2], "-"))) return p;
  return read_either_style(join("-", "-"));
}

std::optional<Error> fen_counter_error(std::string_view text) {
  constexpr std::string_view kMost = "4294967295";
  const std::vector<std::string_view> fields = split_at_white_space(text);
  struct Counter {
    std::size_t field;
    const char* key;
  };
  for (const Counter counter : {Counter{4, "chess.fen_clock_too_large"}, Counter{5, "chess.fen_number_too_large"}}) {
    if (counter.field >= fields.size()) break;
    const std::string_view digits = fields[counter.field];
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    // Without leading zeros, a longer number is a larger one, and numbers of equal length compare
    // as text: "4294967296" is too large, "0004294967295" is not. All zeros leave an empty value,
    // which passes.
    const std::string_view value = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (value.size() > kMost.size() || (value.size() == kMost.size() && value > kMost))
      return Error::message(counter.key, {{"number", std::string(digits)}, {"most", std::string(kMost)}});
  }
  return std::nullopt;
}

std::uint64_t polyglot_key(const Position& position) {
  const Random64& r = random64();
  std::uint64_t key = 0;
  for (int type = 0; type < 6; ++type)
    for (const Color color : {Color::Black, Color::White}) {
      // Black comes before White within each type, so a white knight (type 1) has kind 3, and on
      // square 6 uses entry 64 × 3 + 6 = 198.
      const int kind = 2 * type + (color == Color::White ? 1 : 0);
      for (std::uint64_t b = position.pieces(color, static_cast<PieceType>(type)); b; b &= b - 1)
        key ^= r[static_cast<std::size_t>(64 * kind + std::countr_zero(b))];
    }
  for (std::uint64_t rooks = position.castling_rooks(); rooks; rooks &= rooks - 1) {
    const int s = std::countr_zero(rooks);
    const Color c = position.piece_at(s).color;
    // Compared with the king's square rather than a fixed file, so Chess960 rooks get the right
    // entry too. Entries 768 to 771 are White short, White long, Black short, Black long.
    const bool short_side = s > position.king_square(c);
    key ^= r[768 + (c == Color::White ? 0 : 2) + (short_side ? 0 : 1)];
  }
  if (const int ep = position.en_passant_square(); ep >= 0) {
    const Color us = position.side_to_move();
    const int pawn = us == Color::White ? ep - 8 : ep + 8;
    const int file = pawn & 7;
    const std::uint64_t mine = position.pieces(us, PieceType::Pawn);
    // The square counts only when a pawn of the side to move stands next to the advanced pawn;
    // whether the capture is legal is not tested. With White to move and `ep` 44, the pawn is on
    // 36, squares 35 and 37 are looked at and entry 776 is used. The file tests stop a neighbour
    // from wrapping onto another rank.
    const bool beside = (file > 0 && (mine >> (pawn - 1) & 1)) || (file < 7 && (mine >> (pawn + 1) & 1));
    if (beside) key ^= r[static_cast<std::size_t>(772 + file)];
  }
  if (position.side_to_move() == Color::White) key ^= r[780];
  return key;
}

std::vector<std::uint64_t> game_position_keys(const GameRecord& game) {
  std::vector<std::uint64_t> keys;
  if (game.root_moves.empty()) return keys;
  std::optional<std::uint32_t> at = game.root_moves.front();
  while (at) {
    const MoveNode& node = game.nodes[*at];
    if (node.key_after) {
      keys.push_back(*node.key_after);
    } else {
      if (!node.fen_after) break;
      // The reader wrote these texts itself: most read at once in the
      // standard style.
      auto position = Position::from_fen(*node.fen_after, CastlingStyle::Standard);
      if (!position) position = parse_fen(*node.fen_after);
      if (!position) break;
      keys.push_back(polyglot_key(*position));
    }
    at = node.children.empty() ? std::nullopt : std::optional<std::uint32_t>(node.children.front());
  }
  // `std::unique` drops only adjacent equals, so the sort must come first.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace quendral::chess
