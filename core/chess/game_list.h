#pragma once
// The game list of a games file: one 48-byte row per game, in file order,
// with the texts that repeat over many games (players, events, openings)
// kept once in a names table. A lister thread reads the file once from start
// to end and hands its rows over in batches while the board view already
// shows the first ones; one game is then loaded by its row, on a thread of
// its own, through the text cursor that keeps a compressed stream open for
// the next game further on.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/channel.h"
#include "core/base/error.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/chess/cbh_notes.h"
#include "core/chess/game_record.h"
#include "core/chess/game_row_store.h"

namespace quendral::chess {

class GameTextStream;
struct ScidDatabase;

// The collation keys of the first names of a list in one UI language.
struct GameNameKeys {
  std::string language;
  std::vector<std::string> keys;
};

// Shared by the lister, the board view and the loads, under `lock`. Rows and
// names are only ever appended to, by the lister alone (which may therefore
// read them without the lock).
struct GameList {
  std::mutex lock;
  GameRowStore rows;
  std::vector<std::string> names;
  std::optional<Error> error;  // the read error the lister stopped on
  bool done = false;
  bool capped = false;  // the lister stopped at a limit: only the first games are here
  // The collation keys of the first names, made by the filter; never
  // changed once made, so a filter reads them without the lock.
  std::shared_ptr<const GameNameKeys> name_keys;
};

struct GameListLimits {
  std::uint64_t games = 10000000;
  std::uint64_t name_bytes = 268435456;      // twice the text plus 64 bytes per name
  std::uint64_t decoded_bytes = 68719476736;  // of a compressed or converted text
  // Not a limit: the text a worker lists at a time, cut where a game begins.
  std::uint64_t text_piece = 1048576;
};

// Where the last load of a text game stopped in a decoding stream.
struct GameTextCursor {
  std::mutex lock;
  std::unique_ptr<GameTextStream> stream;
  std::uint64_t position = 0;  // decoded bytes consumed from `stream`
  std::uint64_t streams_opened = 0;
  std::atomic<std::uint64_t> file_bytes{0};  // read from the file by the streams
  ~GameTextCursor();
};

// The board view's handle on an opened games file. Its end stops the lister
// and waits for it.
struct GameFile {
  std::string path;
  std::uint8_t kind = 0;  // game kind code; 0 for Scid and ChessBase
  std::shared_ptr<GameList> list;
  std::shared_ptr<std::atomic<std::uint64_t>> bytes_read;  // progress against `size`
  std::uint64_t size = 0;
  StopFlag stop;
  GameTextCursor cursor;
  std::shared_ptr<const ScidDatabase> scid;
  CbhNotes cbh_notes;  // set by the opener before the first load

  struct Lister;
  std::unique_ptr<Lister> lister;
  ~GameFile();
};

// Starts the lister of the file on the thread "chess-games" and returns at
// once; fails when the file's size cannot be read, the database cannot be
// opened or the thread cannot start. A ".cbv" archive counts its unpacking
// as the first half of the progress.
Result<std::shared_ptr<GameFile>> open_game_list(const std::string& path, GameListLimits limits = {});

// The texts of one row as the table shows them.
struct GameRowText {
  std::string white, black, event, opening, result, date, eco;
  std::optional<std::uint16_t> white_rating, black_rating;
  std::uint32_t number = 0;  // from 1
  std::uint32_t moves = 0;   // full moves for chess, plies for shogi and bridge
};
std::optional<GameRowText> describe_listed_game(GameFile& file, std::uint32_t index);

// The game kind code of a games file (0 to 8), or 255 when it is not one.
std::uint8_t is_game_file(const std::string& path);

// One game read by its row (on the calling thread).
Result<GameRecord> read_listed_game(GameFile& file, std::uint32_t index);

struct GameLoadReply {
  std::uint32_t index = 0;
  Result<GameRecord> game = GameRecord{};
};
// The body of a load job run by its screen: one reply, then it ends.
void load_listed_game(std::shared_ptr<GameFile> file, std::uint32_t index, Sender<GameLoadReply> reply);

}  // namespace quendral::chess
