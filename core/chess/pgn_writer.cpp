/*
 * Works in two stages: the tags are filtered, completed and printed, then the moves become tokens
 * that are wrapped into lines. A board follows the moves only to know when a number is due and
 * which one; the move texts go out exactly as given. When a move cannot be read the board is
 * dropped, and the rest follows without numbers.
 */
#include "core/chess/pgn_writer.h"

#include "core/base/ascii_case.h"
#include "core/chess/game_record.h"
#include "core/chess/position_keys.h"
#include "core/chess/san.h"

namespace quendral::chess {
namespace {

// Lines break before the joined length reaches this value, so several tokens joined make 79 bytes
// at most.
constexpr std::size_t kLineBelow = 80;

std::string escaped(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string line_to_pgn(const std::vector<std::pair<std::string, std::string>>& given, std::string_view start_fen,
                        const std::vector<std::string>& moves) {
  const std::string fen = complete_fen(start_fen);
  std::vector<std::pair<std::string, std::string>> tags;
  for (const auto& [name, value] : given) {
    if (ascii_equal_any_case(name, "FEN") || ascii_equal_any_case(name, "SetUp") ||
        ascii_equal_any_case(name, "Result") || ascii_equal_any_case(name, "PlyCount"))
      continue;
    tags.emplace_back(name, value);
  }
  // A given tag blocks its default whatever the case of its name, so "white" keeps "White" from
  // being added a second time.
  for (const auto& [name, value] : {std::pair{"Event", "?"}, {"Site", "?"}, {"Date", "????.??.??"}, {"Round", "?"},
                                    {"White", "?"}, {"Black", "?"}}) {
    bool present = false;
    for (const auto& tag : tags) present = present || ascii_equal_any_case(tag.first, name);
    if (!present) tags.emplace_back(name, value);
  }
  tags.emplace_back("Result", "*");
  if (fen != STANDARD_START_FEN) {
    tags.emplace_back("SetUp", "1");
    tags.emplace_back("FEN", fen);
  }
  std::string out;
  for (const auto& [name, value] : tags) out += "[" + name + " \"" + escaped(value) + "\"]\n";
  out += '\n';

  std::vector<std::string> tokens;
  std::optional<Position> position = parse_fen(fen);
  if (position && !moves.empty()) {
    tokens.push_back(std::to_string(static_cast<std::uint16_t>(position->fullmove_number())) +
                     (position->side_to_move() == Color::White ? "." : "..."));
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    tokens.push_back(moves[i]);
    if (!position) continue;
    const auto move = parse_san(*position, moves[i]);
    if (!move) {
      // Without a board neither the side to move nor the move number is known any more.
      position.reset();
      continue;
    }
    position->play(*move);
    // No number follows the last move. From the standard start, e4 e5 Nf3 comes out as "1. e4 e5
    // 2. Nf3 *".
    if (i + 1 < moves.size() && position->side_to_move() == Color::White)
      tokens.push_back(std::to_string(static_cast<std::uint16_t>(position->fullmove_number())) + ".");
  }
  tokens.emplace_back("*");
  std::string line;
  for (const std::string& token : tokens) {
    if (!line.empty() && line.size() + 1 + token.size() >= kLineBelow) {
      out += line + '\n';
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += token;
  }
  out += line + '\n';
  return out;
}

}  // namespace quendral::chess
