#pragma once
// Games written beside the game file shown: the user's line or the game
// annotated by its review, each as a new PGN file that never replaces
// anything ("Game line.pgn", "Game line 2.pgn", …) and is never left half
// written.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/chess/game_record.h"
#include "core/engine/game_review.h"

namespace quendral {

// The game file's name without one known ending (.pgn.gz, .pgn.zst, .pgn,
// .si4, .si5, .cbh, .cbv, .epd, .fen, .bin, in any case), its bytes kept
// as they are.
std::string saved_game_stem(const std::filesystem::path& game_file);

// Creates the first free "<stem> <suffix>.pgn" or "<stem> <suffix> <n>.pgn"
// beside `game_file` (a link or a folder counts as taken) and writes
// `content` into it. A write that fails removes the new file again.
Result<std::filesystem::path> save_game_file(const std::filesystem::path& game_file, std::string_view suffix,
                                             std::string_view content);

// The game with the review's evaluations, marks and the engine's better
// lines as PGN, the engine named as its one Annotator.
std::string annotated_game_text(const chess::GameRecord& game, const Review& review);

// The game's moves up to `from_node` (none: the start) followed by the
// user's moves, as PGN with the game's tags.
std::string played_line_text(const chess::GameRecord& game, const std::optional<std::uint32_t>& from_node,
                             const std::vector<std::string>& moves);

}  // namespace quendral
