#pragma once
// The annotations of a ChessBase game, kept apart from its moves in the
// ".cba" file: comments before and after moves, glyphs, square highlights,
// arrows, evaluations and move times, each tied to a move by its number in
// the decoded tree; and the tree written as PGN move text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/chess/cbh_game_tree.h"

namespace quendral::chess {

struct CbaAnnotation {
  std::int32_t position = 0;  // the move's index in the tree; negative: the start of the game
  std::uint8_t kind = 0;
  std::string data;
};

// The annotation block of game `game` at `position`; empty on any failure.
std::vector<CbaAnnotation> read_cba_annotations(const std::string& path, std::uint64_t position, std::uint32_t game);

// Fills the moves' glyphs and comments and the tree's opening comment.
void merge_cba_annotations(CbhGameTree& tree, const std::vector<CbaAnnotation>& annotations);

// The pieces between runs of white space and control characters.
std::vector<std::string> split_comment_words(std::string_view text);

// The move text without the result, each token followed by one space.
std::string cbh_movetext(const CbhGameTree& tree);

}  // namespace quendral::chess
