#pragma once
// The summary of one Go game: players, ranks, result, date, event, round,
// place, name, komi, handicap, rules and board size, from the properties of
// the game's first node.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quendral {

inline constexpr std::size_t GO_TEXT_FIELD_LIMIT = 512;
inline constexpr std::size_t GO_ROOT_PROPERTY_LIMIT = 256;

struct GoGameSummary {
  std::string black, white, black_rank, white_rank, result, date, event, round, place, game_name, komi,
      handicap, rules, charset;
  std::uint64_t offset = 0;  // of the game tree's "(" in the file
  std::uint64_t length = 0;  // from that "(" to its ")", both included
  std::uint32_t number = 0;  // 1 for the file's first game tree
  std::uint32_t moves = 0;   // "B" and "W" properties on the main line
  std::uint8_t width = 19;
  std::uint8_t height = 19;
};

// (identifier, first raw value) pairs of the first node, in file order.
using SgfRootProperties = std::vector<std::pair<std::string, std::string>>;

// Sets the summary's fields from the properties, values decoded in the
// character set the node's CA names, each text cut to 512 bytes.
void decode_sgf_node(GoGameSummary& summary, const SgfRootProperties& properties);

// "Black 3d – White": each player with the rank when there is one.
std::string go_players_line(const GoGameSummary& summary);

}  // namespace quendral
