/*
 * Opens a game file or database and lists its games on a background thread, while callers already
 * read the rows. open_game_list settles the kind of file, fills a job and starts the thread;
 * describe_listed_game turns one listed row into display text under the list's lock. Destroying
 * the GameFile asks the lister to stop and waits for it.
 */
#include "core/chess/game_list.h"

#include <pthread.h>

#include <string_view>
#include <system_error>
#include <thread>

#include "core/base/ascii_case.h"
#include "core/chess/game_listers.h"
#include "core/chess/game_rows.h"
#include "core/chess/polyglot_book.h"
#include "core/chess/record_files.h"
#include "core/games/game_file_kind.h"
#include "core/platform/capped_reader.h"
#include "core/platform/regular_file.h"

namespace quendral::chess {

struct GameFile::Lister {
  std::thread thread;
};

GameTextCursor::~GameTextCursor() = default;

// The stop request comes first, or the join would wait for the whole listing. If the thread never
// started, there is nothing to join.
GameFile::~GameFile() {
  stop.request();
  if (lister && lister->thread.joinable()) lister->thread.join();
}

Result<std::shared_ptr<GameFile>> open_game_list(const std::string& path, GameListLimits limits) {
  // Opening the file here, if only for its size, reports an unreadable path to the caller before
  // any thread exists.
  auto size = [&]() -> Result<std::uint64_t> {
    auto file = open_regular(path);
    if (!file) return std::move(file).error();
    return file->size();
  }();
  if (!size) return std::move(size).error();

  auto file = std::make_shared<GameFile>();
  file->path = path;
  file->list = std::make_shared<GameList>();
  file->bytes_read = std::make_shared<std::atomic<std::uint64_t>>(0);
  file->size = *size;

  // The job gets the list and the byte counter but not the GameFile, so a running thread does not
  // keep the file from being destroyed.
  ListerJob job;
  job.path = path;
  job.list = file->list;
  job.bytes_read = file->bytes_read;
  job.stop = file->stop;
  job.limits = limits;
  const DatabaseKind database = database_kind_of(path);
  if (database == DatabaseKind::Scid) {
    auto scid = open_scid_lister(job);
    if (!scid) return std::move(scid).error();
    file->scid = *scid;
  } else if (database == DatabaseKind::ChessBase) {
    job.chessbase = true;
    // A .cbv counts double: 3000 bytes become 6000. The sum saturates instead of wrapping round.
    if (ascii_lower(path).ends_with(".cbv")) file->size = saturating_sum(*size, *size);
    job.size = file->size;
  } else {
    file->kind = detect_game_variant(path);
    job.kind = file->kind;
  }

  file->lister = std::make_unique<GameFile::Lister>();
  try {
    file->lister->thread = std::thread([job = std::move(job)]() mutable {
      ::pthread_setname_np(::pthread_self(), "chess-games");
      run_game_lister(job);
    });
  } catch (const std::system_error& e) {
    return Error::os(e.code().value(), "chess-games");
  }
  return file;
}

DatabaseKind database_kind_of(std::string_view path) {
  const std::string lower = ascii_lower(path);
  if (lower.ends_with(".si4") || lower.ends_with(".si5")) return DatabaseKind::Scid;
  if (lower.ends_with(".cbh") || lower.ends_with(".cbv")) return DatabaseKind::ChessBase;
  return DatabaseKind::None;
}

// The lock is held throughout because the lister may be adding rows. The text is made of copies,
// so it stays valid afterwards. None can also mean that the row is not listed yet.
std::optional<GameRowText> describe_listed_game(GameFile& file, std::uint32_t index) {
  std::lock_guard lock(file.list->lock);
  const GameList& list = *file.list;
  if (index >= list.rows.size()) return std::nullopt;
  const GameSummary& row = list.rows[index];
  const auto name = [&](std::uint32_t at) { return at < list.names.size() ? list.names[at] : std::string(); };
  GameRowText text;
  text.white = name(row.white);
  text.black = name(row.black);
  text.event = name(row.event);
  text.opening = name(row.opening);
  if (file.kind != 0 && row.result_text != NO_NAME) {
    text.result = name(row.result_text);
  } else {
    static constexpr const char* kResults[] = {"*", "1-0", "0-1", "\u00bd-\u00bd"};
    // The mask keeps the index within the four entries.
    text.result = kResults[row.result & 3];
  }
  if (row.date >= 10000) {
    const auto two = [](std::uint32_t n) {
      return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
    };
    // Dates are packed as year, month, day: 19720711 gives "1972.07.11" and 19720000 just "1972".
    // Without a month the day is dropped too.
    const std::uint32_t year = row.date / 10000, month = row.date / 100 % 100, day = row.date % 100;
    text.date = std::to_string(year);
    if (month != 0) {
      text.date += '.' + two(month);
      if (day != 0) text.date += '.' + two(day);
    }
  }
  text.eco = eco_code_text(row.eco);
  if (row.white_rating != 0) text.white_rating = row.white_rating;
  if (row.black_rating != 0) text.black_rating = row.black_rating;
  text.number = index + 1;
  // Below kind 6, plies become full moves rounded up: 5 plies give 5 - 2 = 3.
  text.moves = file.kind >= 6 ? row.plies : row.plies - row.plies / 2;
  return text;
}

// The name decides first, and 255 means unknown. A failed page check counts as no match, not as an
// error.
std::uint8_t is_game_file(const std::string& path) {
  const auto kind = static_cast<std::uint8_t>(file_kind_of_name(path));
  if (kind != 255) return kind;
  if (is_polyglot_book(path)) return 3;
  if (auto page = is_dhtmlxq_file(path); page && *page) return 0;
  return 255;
}

}  // namespace quendral::chess
