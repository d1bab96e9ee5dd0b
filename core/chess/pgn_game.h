#pragma once
// Reading one chess game in PGN into a `GameRecord`: tags, start position,
// the move tree with comments, glyphs, board marks ("[%csl …]", "[%cal …]")
// and variations, every move tried on a board. It never fails: a move that
// cannot be read or played stays in the tree as text, and the first one is
// noted in `error_note`. Also the tag-pair reader the PGN family shares and
// the quick per-line scan that fills a game-list row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/chess/game_record.h"

namespace quendral::chess {

// What the reader keeps of the position after each move it plays: its FEN
// text and its Polyglot key (what the board views show), or the key alone
// (what the index of positions takes; writing the texts is most of the
// reading's cost).
enum class PgnPositions : std::uint8_t { FenAndKey, KeyOnly };

GameRecord parse_pgn_game(std::string_view text, PgnPositions positions = PgnPositions::FenAndKey);

std::optional<std::pair<std::string, std::string>> parse_tag_pair(std::string_view line);
// The common tag line, `[Name "value"]` from its first byte on, with a short
// ASCII name and no backslash in the value: its name and value as
// parse_tag_pair reads them, without a copy. False for any other line,
// which parse_tag_pair then reads.
bool read_plain_tag_pair(std::string_view body, std::string_view& name, std::string_view& value);

// Takes "[%csl …]" and "[%cal …]" out of a comment into `marks` (at most
// 256); gives the rest with its white space normalised.
std::string take_comment_commands(std::string_view text, std::vector<BoardMark>& marks);

// Counts a line's main-line moves into `fields` (plies, first moves) by the
// word reader of `fields.kind`; the open-comment flag and the variation depth
// carry over from line to line.
void scan_move_text_line(std::string_view line, GameRowFields& fields, bool& in_comment, std::uint32_t& depth,
                         bool count_every_move, bool track_comments_only);

}  // namespace quendral::chess
