/*
 * Fills the shared list of a games file by one of three routes: Scid database, ChessBase database
 * or text. Each route walks its source and hands the fields of a game to a GameRowBuilder; its
 * callback answers false on a stop request, before the row is added. Each ends in finish, also
 * when the text cannot be opened, so the error travels into the list. The Scid route needs
 * open_scid_lister to have succeeded first, since it reads the database that call puts in the job.
 */
#include "core/chess/game_listers.h"

#include <algorithm>

#include "core/base/ascii_case.h"
#include "core/chess/cbh_database.h"
#include "core/chess/game_rows.h"
#include "core/chess/scid_database.h"
#include "core/chess/game_summary.h"
#include "core/chess/record_files.h"
#include "core/chess/shogi_bridge_summary.h"

namespace quendral::chess {

void run_game_lister(ListerJob& job) {
  // The kind code is 0 for both database formats, so the pointer and the flag decide.
  if (job.scid) list_scid_games(job);
  else if (job.chessbase) list_cbh_games(job);
  else list_pgn_games(job);
}

void list_pgn_games(ListerJob& job) {
  GameRowBuilder rows(*job.list, job.limits, job.kind);
  auto stream = open_game_text_file(job.path, *job.bytes_read, job.limits.decoded_bytes);
  if (!stream) {
    rows.finish(std::move(stream).error(), false);
    return;
  }
  const auto take = [&](const GameRowFields& fields) {
    if (job.stop.requested()) return false;
    return rows.add_game_row(fields);
  };
  Status walked;
  if (job.kind == 6 || job.kind == 7 || job.kind == 8)
    walked = walk_shogi_bridge_games(*stream, job.kind, take);
  else
    walked = walk_text_games(
        *stream, job.kind, WalkedGame::RowMoves, [&](const GameRowFields& fields, std::string_view) { return take(fields); }, true);
  // A decoded text cut at its limit holds only the first games of the file.
  const bool cut = record_source_kind(job.path) != RecordSourceKind::Plain &&
                   stream->position() >= job.limits.decoded_bytes;
  rows.finish(walked ? std::nullopt : std::optional<Error>(std::move(walked).error()), cut);
}

Result<std::shared_ptr<const ScidDatabase>> open_scid_lister(ListerJob& job) {
  auto opened = open_scid_index(job.path);
  if (!opened) return std::move(opened).error();
  // The job and the caller share this one read-only database.
  job.scid = std::make_shared<const ScidDatabase>(std::move(*opened));
  return job.scid;
}

Result<std::string> read_scid_game_text(const ScidDatabase& database, std::uint64_t number) {
  return read_scid_games(database, number);
}

void list_scid_games(ListerJob& job) {
  GameRowBuilder rows(*job.list, job.limits, 0);
  const std::size_t entry_size = job.scid->version5 ? SCID5_ENTRY : SCID4_ENTRY;
  Status walked = walk_scid_games(*job.scid, [&](const GameRowFields& fields) {
    // Counted before the stop test; the counter publishes no other data, so relaxed order is
    // enough.
    job.bytes_read->fetch_add(entry_size, std::memory_order_relaxed);
    if (job.stop.requested()) return false;
    return rows.add_game_row(fields);
  });
  rows.finish(walked ? std::nullopt : std::optional<Error>(std::move(walked).error()), false);
}

void list_cbh_games(ListerJob& job) {
  GameRowBuilder rows(*job.list, job.limits, 0);
  const bool archive = ascii_lower(job.path).ends_with(".cbv");
  // An archive's unpacking fills the first half of the progress, its records
  // the second.
  const std::uint64_t listing_from = archive ? job.size / 2 : 0;
  CbhWalkHooks hooks;
  hooks.stop = [&] { return job.stop.requested(); };
  hooks.unpacking = [&](std::uint64_t done, std::uint64_t total) {
    // For a size of 1000 the archive half is 500, and 30 of 120 unpacked gives 500 * 30 / 120 =
    // 125. A total of 0 is skipped, as it would divide by zero.
    if (total != 0) job.bytes_read->store(listing_from * std::min(done, total) / total, std::memory_order_relaxed);
  };
  hooks.records_done = [&](std::uint64_t records) {
    // Capped at what the first half left over, so the sum cannot pass the size.
    job.bytes_read->store(listing_from + std::min(job.size - listing_from, records * CBH_RECORD),
                          std::memory_order_relaxed);
  };
  Status walked = walk_cbh_games(
      job.path,
      [&](const GameRowFields& fields) {
        if (job.stop.requested()) return false;
        return rows.add_game_row(fields);
      },
      hooks);
  rows.finish(walked ? std::nullopt : std::optional<Error>(std::move(walked).error()), false);
}

}  // namespace quendral::chess
