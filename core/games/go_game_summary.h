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
  std::uint8_t width = 19;
  std::uint8_t height = 19;
};

// (identifier, first raw value) pairs of the first node, in file order.
using SgfRootProperties = std::vector<std::pair<std::string, std::string>>;

// Sets the summary's fields from the properties, values decoded in the
// character set the node's CA names, each text cut to 512 bytes.
void decode_sgf_node(GoGameSummary& summary, const SgfRootProperties& properties);

}  // namespace quendral
