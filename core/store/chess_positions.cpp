/*
 * Looks up one position key in the store and returns the matching games with their files' paths,
 * or nothing as soon as a step fails.
 */
#include "core/store/chess_positions.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "core/index/path_components.h"

namespace quendral {

std::optional<std::vector<PositionGame>> positions_search(SearchStore& store, std::uint64_t key, std::uint64_t max) {
  auto connection = lock_store(store);
  auto statement = connection->cached(
      "SELECT f.path, p.game FROM (SELECT file, game FROM positions WHERE hash = ?1 ORDER BY file, game LIMIT ?2) p "
      "JOIN files f ON f.id = p.file");
  if (!statement) return std::nullopt;
  // LIMIT takes a signed number, and SQLite reads a negative one as no limit, so a huge max is
  // clamped first.
  const auto limit = static_cast<std::int64_t>(std::min<std::uint64_t>(max, std::numeric_limits<std::int64_t>::max()));
  statement->bind_int(1, std::bit_cast<std::int64_t>(key)).bind_int(2, limit);
  std::vector<PositionGame> games;
  for (;;) {
    auto row = statement->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    games.push_back(PositionGame{statement->text_at(0), static_cast<std::uint32_t>(statement->int_at(1))});
  }
  // Comparing whole components puts a/b before a-b/c, which plain bytes would reverse, since '-'
  // sorts before '/'.
  std::sort(games.begin(), games.end(), [](const PositionGame& a, const PositionGame& b) {
    const auto pa = path_components(a.path), pb = path_components(b.path);
    if (pa != pb) return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
    return a.game < b.game;
  });
  return games;
}

}  // namespace quendral
