/*
 * Walks the games of a file and joins the header fields of each into one line of text. The path
 * decides the reader: databases have walkers of their own, while other games files are opened as a
 * text stream and either fed line by line to a scanner or given to the shogi and bridge walker.
 * Each game reaches the caller through a callback that answers false to stop, which is how the
 * summary text ends at its cap.
 */
#include "core/chess/game_summary.h"

#include <atomic>

#include "core/base/ascii_case.h"
#include "core/chess/openings.h"
#include "core/chess/record_files.h"
#include "core/chess/cbh_database.h"
#include "core/chess/scid_database.h"
#include "core/chess/shogi_bridge_summary.h"
#include "core/chess/text_game_scanner.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

bool part_shown(std::string_view part) { return !part.empty() && part != "?" && part != "????.??.??"; }

}  // namespace

std::string game_summary_line(const GameRowFields& f) {
  std::string line = std::string(trim_white_space(f.white)) + " \u2013 " + std::string(trim_white_space(f.black));
  const auto [eco, name] = opening_of_header(f);
  std::string opening = eco;
  if (!eco.empty() && !name.empty()) opening += ' ';
  opening += name;
  for (std::string_view part : {trim_white_space(f.event), trim_white_space(f.site), trim_white_space(f.date),
                                trim_white_space(opening), trim_white_space(f.result)}) {
    if (!part_shown(part)) continue;
    line += " \u00b7 ";
    line += part;
  }
  return line;
}

bool push_game_summary_line(std::string& out, std::size_t cap, const GameRowFields& fields) {
  const std::string line = game_summary_line(fields);
  // `>=` leaves room for the line feed: with a cap of 100 and 90 bytes in `out`, a line of 9 fits
  // and one of 10 does not.
  if (out.size() + line.size() >= cap) return false;
  out += line;
  out += '\n';
  return true;
}

Status walk_text_games(GameTextStream& stream, std::uint8_t kind, WalkedGame gives, const WalkedGameFn& each,
                       bool count_every_move) {
  // With the text each game comes without its row's moves: only its
  // comments are followed, so that a tag line inside one is no new game.
  TextGameScanner scanner(kind, gives == WalkedGame::Text, count_every_move);
  std::string raw;
  for (;;) {
    // Taken before the read, so it is the offset of the line's first byte, not of the next line.
    const std::uint64_t at = stream.position();
    auto read = read_capped_line_view(stream, raw);
    if (!read) return std::move(read).error();
    if (read->empty()) break;
    // A stop counts as success and skips `finish`, so the callback is not called again after it
    // answered false.
    if (!scanner.feed_line(*read, at, each)) return {};
  }
  // No further game follows to end the last one, so it is closed with the stream's end position.
  scanner.finish(stream.position(), each);
  return {};
}

Status walk_game_file(const std::string& path, const GameHeaderFn& each) {
  // Lowered only to compare the endings; the file is opened by the path as given.
  const std::string lower = ascii_lower(path);
  if (lower.ends_with(".si4") || lower.ends_with(".si5")) {
    auto database = open_scid_index(path);
    if (!database) return std::move(database).error();
    return walk_scid_games(*database, each);
  }
  if (is_chessbase_path(path)) return walk_cbh_games(path, each);
  const std::uint8_t kind = detect_game_variant(path);
  if (kind != 0 && kind != 4 && kind != 5 && kind != 6 && kind != 7 && kind != 8)
    return Error::io(IoKind::InvalidInput, "not a games file");
  std::atomic<std::uint64_t> counter{0};
  auto stream = open_game_text_file(path, counter, SUMMARY_READ_LIMIT);
  if (!stream) return std::move(stream).error();
  if (kind == 6 || kind == 7 || kind == 8) return walk_shogi_bridge_games(*stream, kind, each);
  return walk_text_games(*stream, kind, WalkedGame::RowMoves, [&](const GameRowFields& fields, std::string_view) { return each(fields); });
}

std::optional<std::string> game_file_summary_text(const std::string& path) {
  std::string out;
  const Status walked =
      walk_game_file(path, [&](const GameRowFields& fields) { return push_game_summary_line(out, SUMMARY_TEXT_CAP, fields); });
  // Reaching the cap in a text file is no failure, so the lines gathered so far are returned. A
  // read error drops them all.
  if (!walked || out.empty()) return std::nullopt;
  return out;
}

}  // namespace quendral::chess
