#include <algorithm>

#include "core/base/utf8.h"
#include "core/chess/bridge_deal.h"
#include "core/chess/cbh_database.h"
#include "core/chess/game_list.h"
#include "core/chess/game_listers.h"
#include "core/chess/pdn_game.h"
#include "core/chess/pgn_game.h"
#include "core/chess/record_files.h"
#include "core/chess/shogi_record.h"
#include "core/chess/xiangqi_game.h"
#include "core/text/windows1252.h"

namespace quendral::chess {
namespace {

constexpr std::uint32_t kGameBytesCap = 16777216;             // 16 MiB
constexpr std::uint64_t kDecodedLimit = 68719476736;          // 64 GiB

// Moves the cursor's stream to `position` (a new stream when it is already
// past it) and reads up to `bytes.size()` bytes from there; gives how many.
Result<std::size_t> read_from_stream(GameFile& file, std::uint64_t position, std::string& bytes) {
  GameTextCursor& cursor = file.cursor;
  if (!cursor.stream || cursor.position > position) {
    cursor.stream.reset();
    auto opened = open_game_text_file(file.path, cursor.file_bytes, kDecodedLimit);
    if (!opened) return std::move(opened).error();
    cursor.stream = std::make_unique<GameTextStream>(std::move(*opened));
    cursor.position = 0;
    ++cursor.streams_opened;
  }
  auto filled = read_stream_at(*cursor.stream, cursor.position, position, bytes);
  // An error leaves the stream at an unknown place: it is dropped.
  if (!filled) cursor.stream.reset();
  return filled;
}

GameRecord parse_game_text(std::uint8_t kind, std::string_view text) {
  switch (kind) {
    case 4:
      return parse_pdn(text);
    case 5:
      return read_xiangqi_game(text);
    case 6:
    case 7:
      return parse_shogi_record(text, kind);
    case 8:
      return parse_pbn(text);
    default:
      return parse_pgn_game(text);
  }
}

}  // namespace

Result<GameRecord> read_listed_game(GameFile& file, std::uint32_t index) {
  GameSummary row;
  {
    std::lock_guard lock(file.list->lock);
    if (index >= file.list->rows.size()) return Error::io(IoKind::NotFound, "no such game");
    row = file.list->rows[index];
  }
  if (file.scid) {
    auto text = read_scid_game_text(*file.scid, row.position);
    if (!text) return std::move(text).error();
    return parse_pgn_game(*text);
  }
  if (database_kind_of(file.path) == DatabaseKind::ChessBase) {
    if (row.position > 0xFFFFFFFFu) return Error::io(IoKind::NotFound, "no such game");
    auto text = read_cbh_games(file.path, static_cast<std::uint32_t>(row.position), file.cbh_notes);
    if (!text) return std::move(text).error();
    return parse_pgn_game(*text);
  }

  std::string bytes(std::min(row.length, kGameBytesCap), '\0');
  {
    std::lock_guard lock(file.cursor.lock);
    auto filled = record_source_kind(file.path) != RecordSourceKind::Plain
                      ? read_from_stream(file, row.position, bytes)
                      : read_game_text_at(file.path, row.position, bytes);
    if (!filled) return std::move(filled).error();
    // The lister saw every byte of the game: fewer now means the file was
    // cut or rewritten shorter since, and what is left is not that game.
    if (*filled < bytes.size())
      return Error::message("chess.game_file_changed", {{"number", std::to_string(std::uint64_t{index} + 1)}});
  }
  if (file.kind == 6 || file.kind == 7) return parse_game_text(file.kind, decode_shogi_text(bytes));
  if (!is_valid_utf8(bytes)) return parse_game_text(file.kind, decode_cp1252(bytes));
  return parse_game_text(file.kind, bytes);
}

void load_listed_game(std::shared_ptr<GameFile> file, std::uint32_t index, Sender<GameLoadReply> reply) {
  Result<GameRecord> game = read_listed_game(*file, index);
  file.reset();
  reply.send(GameLoadReply{index, std::move(game)});
}

}  // namespace quendral::chess
