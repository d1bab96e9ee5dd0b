/*
 * Records which positions occur in a chess file's games, as rows of position key, file id and game
 * number. index_chess_positions deletes the file's old rows and picks a text or a database reader;
 * each game it yields goes to one Collection, which gets the keys from position_keys and stores
 * them in batches. The callbacks return false to end the reading at a limit or a stop, and a
 * stopped file is queued to be read again.
 */
#include "core/indexer/chess_positions_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "core/base/ascii_case.h"
#include "core/base/try.h"
#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/extract/extractor_choice.h"
#include "core/indexer/game_text_splitter.h"
#include "core/indexer/reading_pass.h"
#include "core/text/windows1252.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::size_t kGameLineLimit = 1048576;  // a line keeps its first 1 MiB

// The suffix has to be given in lower case, as only the path's letters are lowered.
bool name_ends_with_any_case(std::string_view path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  const std::string_view tail = path.substr(path.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    c = ascii_lower(c);
    if (c != suffix[i]) return false;
  }
  return true;
}

using PendingPositions = std::vector<std::pair<std::uint64_t, std::uint32_t>>;

Status store_positions(SearchStore& store, std::int64_t id, PendingPositions& pending) {
  // Empties the caller's list at once, so the batch leaves it whether or not the store takes it.
  PendingPositions taken = std::exchange(pending, {});
  auto connection = lock_store(store);
  return in_transaction(*connection, [&](StoreConnection& c) -> Status {
    for (const auto& [key, game] : taken) {
      // A game can reach the same position twice; a row that conflicts with one already there is
      // dropped instead of failing the batch.
      auto insert = c.cached("INSERT OR IGNORE INTO positions(hash, file, game) VALUES (?1, ?2, ?3)");
      if (!insert) return insert.error();
      // SQLite integers are signed, so a key of 2^63 or more is stored as a negative number, and a
      // lookup has to cast the same way.
      TRY(insert->bind_int(1, static_cast<std::int64_t>(key)).bind_int(2, id).bind_int(3, game).run());
    }
    return {};
  });
}

Status delete_old_positions(SearchStore& store, std::int64_t id) {
  // The lock is taken anew for each round, so others can use the store in between. With 120000
  // rows the rounds delete 50000, 50000 and 20000, and a fourth that changes nothing ends the
  // loop.
  for (;;) {
    auto connection = lock_store(store);
    auto drop = connection->cached(
        "DELETE FROM positions WHERE file = ?1 AND (hash, game) IN "
        "(SELECT hash, game FROM positions WHERE file = ?1 LIMIT 50000)");
    if (!drop) return drop.error();
    TRY(drop->bind_int(1, id).run());
    if (connection->changes() == 0) return {};
  }
}

// One file's collection: counters, the pending rows and the first store
// error.
struct Collection {
  SearchStore& store;
  std::int64_t id;
  const ChessGameReaders& readers;
  PendingPositions pending;
  std::uint32_t games = 0;
  std::uint64_t positions = 0;
  std::optional<Error> error;

  void collect_game(std::string_view pgn) {
    const std::vector<std::uint64_t> keys = readers.position_keys(pgn);
    // With room for 10 more positions, a game of 80 keys adds its first 10 and makes the file
    // full.
    const std::uint64_t room = positions < POSITIONS_PER_FILE ? POSITIONS_PER_FILE - positions : 0;
    const std::uint64_t taken = std::min<std::uint64_t>(keys.size(), room);
    positions += taken;
    for (std::uint64_t i = 0; i < taken; ++i) pending.emplace_back(keys[i], games);
    if (pending.size() >= POSITIONS_FLUSH && !error) {
      if (Status stored = store_positions(store, id, pending); !stored) error = stored.error();
    }
    // After a store error nothing more is written, so the rows are dropped rather than piling up
    // until the reading ends.
    if (error) pending.clear();
    // A game without keys is counted too, so the numbers keep to the order of the games in the
    // file.
    ++games;
  }

  bool full() const { return games >= GAMES_PER_FILE || positions >= POSITIONS_PER_FILE; }
};

// Reads a plain game file line by line (each line kept to its first MiB)
// within the read limit.
void plain_game_lines(const std::string& path, const std::function<bool(std::string_view)>& each_line) {
  OwnedFd fd = open_regular_fd(path);
  if (!fd.is_open()) return;
  std::string buffer(65536, '\0');
  std::string line;
  bool line_cut = false;
  std::uint64_t total = 0;
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    if (total + chunk.size() > GAME_FILE_READ_LIMIT) chunk = chunk.substr(0, GAME_FILE_READ_LIMIT - total);
    total += chunk.size();
    while (!chunk.empty()) {
      const std::size_t nl = chunk.find('\n');
      const std::size_t take = nl == std::string_view::npos ? chunk.size() : nl + 1;
      const std::string_view part = chunk.substr(0, take);
      // A line arrives in pieces. With 1048000 bytes held and 65536 more to come, 576 are added,
      // and the rest up to the newline is dropped.
      if (line.size() + part.size() <= kGameLineLimit) {
        line.append(part);
      } else if (!line_cut) {
        line.append(part.substr(0, kGameLineLimit - line.size()));
        line_cut = true;
      }
      chunk.remove_prefix(take);
      if (nl != std::string_view::npos) {
        // The cut took the newline away, so the last byte kept gives way to one and the line still
        // ends like the others.
        if (line_cut && line.back() != '\n') line.back() = '\n';
        if (!each_line(line)) return;
        line.clear();
        line_cut = false;
      }
    }
    if (total >= GAME_FILE_READ_LIMIT) break;
  }
  // The last line may lack a newline. What was held when a read failed or the read limit was
  // reached is passed on here too.
  if (!line.empty()) (void)each_line(line);
}

void read_game_text_file(Collection& collection, const std::string& path, const StopFlag& stop) {
  if (collection.readers.text_games) {
    collection.readers.text_games(path, GAME_FILE_READ_LIMIT, [&](std::string_view game) {
      if (collection.full() || stop_or_interrupt(collection.store, stop)) return false;
      collection.collect_game(game);
      return true;
    });
    return;
  }
  GameTextSplitter splitter([&](std::string_view game) {
    if (collection.full() || stop_or_interrupt(collection.store, stop)) return false;
    // Decided game by game, so a file may mix UTF-8 and Windows-1252.
    if (is_valid_utf8(game)) collection.collect_game(game);
    else collection.collect_game(decode_cp1252(game));
    return true;
  });
  const auto each_line = [&](std::string_view line) { return splitter.feed_line(line); };
  if (name_ends_with_any_case(path, ".pgn")) {
    plain_game_lines(path, each_line);
  } else if (collection.readers.compressed_lines) {
    collection.readers.compressed_lines(path, GAME_FILE_READ_LIMIT, each_line);
  }
  // The end of the file ends the last game, unless reading was stopped.
  if (!collection.full() && !stop_or_interrupt(collection.store, stop)) (void)splitter.finish();
}

void read_database(Collection& collection, const std::string& path, const StopFlag& stop) {
  if (!collection.readers.database_games) return;
  collection.readers.database_games(path, [&](std::string_view pgn) {
    if (collection.full() || stop_or_interrupt(collection.store, stop)) return false;
    collection.collect_game(pgn);
    return true;
  });
}

}  // namespace

bool is_chess_game_file(std::string_view path) {
  if (file_kind_of_name(path) != GameFileKind::Chess) return false;
  return true;
}

Status index_chess_positions(SearchStore& store, std::int64_t id, const std::string& path, const StopFlag& stop,
                             const ChessGameReaders& readers) {
  // Old rows go first; otherwise a file that now holds fewer games would keep rows for games it no
  // longer has.
  TRY(delete_old_positions(store, id));
  Collection collection{store, id, readers, {}, 0, 0, std::nullopt};
  if (readers.position_keys) {
    const bool game_text = name_ends_with_any_case(path, ".pgn") || name_ends_with_any_case(path, ".pgn.gz") ||
                           name_ends_with_any_case(path, ".pgn.zst");
    if (game_text) read_game_text_file(collection, path, stop);
    else read_database(collection, path, stop);
  }
  if (collection.error) return *collection.error;
  // The pending rows are dropped here. Batches already stored stay until the file is indexed
  // again, which starts by deleting them.
  if (stop_or_interrupt(store, stop)) {
    auto connection = lock_store(store);
    auto requeue = connection->cached("UPDATE files SET has_text = NULL WHERE id = ?1");
    if (!requeue) return requeue.error();
    return requeue->bind_int(1, id).run();
  }
  // The last batch, too small to have been flushed by collect_game.
  return store_positions(store, id, collection.pending);
}

}  // namespace quendral
