/*
 * Finds a game's row by walking the file and feeding the line of game after game to a matcher
 * built from the snippet, an exact match winning over a partial one.
 */
#include "core/extract/go_game_of_hit.h"

#include "core/chess/game_of_hit.h"
#include "core/chess/sgf_stream.h"
#include "core/extract/go_game_line.h"
#include "core/games/go_game_walk.h"

namespace quendral {

std::optional<std::uint32_t> find_go_game_of_hit(const std::string& path, std::string_view snippet,
                                                 const std::atomic<bool>* stop) {
  std::optional<chess::HitMatcher> matcher = chess::new_hit_matcher(snippet);
  if (!matcher) return std::nullopt;
  auto source = chess::open_sgf_file(path);
  if (!source) return std::nullopt;
  const GoWalkEnd end = walk_go_trees(
      *source, stop, [&](GoGameSummary& game) { return chess::feed_hit_matcher(*matcher, sgf_game_line(game)); });
  // A walk that broke off gives no row, even when a match was already noted.
  if (end == GoWalkEnd::ReadError || end == GoWalkEnd::Cancelled) return std::nullopt;
  if (matcher->exact) return matcher->exact;
  return matcher->partial;
}

}  // namespace quendral
