#pragma once
// How a lister turns the header of one game into a row of the game list:
// names interned once per file, dates, ratings, ECO codes and results read
// from their texts, and rows handed to the shared list in batches so that
// its lock is taken per batch, never per game.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chess/game_list.h"

namespace quendral::chess {

// year × 10,000 + month × 100 + day, split at "-", "." or "/", a part that is
// no number counting 0: "2023.05.07" 20,230,507, "1999.??.??" 19,990,000.
std::uint32_t parse_game_date(std::string_view text);
// 1 for "1-0" and "2-0", 2 for "0-1" and "0-2", 3 for "1-1", "½-½" and
// "1/2-1/2", else 0.
std::uint8_t parse_result_code(std::string_view text);
// An optional "+" and only digits, at most 65,535; else 0.
std::uint16_t parse_game_rating(std::string_view text);
// "A00" 100 to "E99" 599 (either case); else 0.
std::uint16_t parse_eco_code(std::string_view text);
// "B07" for 207; empty for 0.
std::string eco_code_text(std::uint16_t eco);

// The key of the hash that names are looked up by, one per builder.
struct NameHashKey {
  std::uint64_t k0 = 0, k1 = 0;
};

// A name of a prepared row: its text in the rows' store and its hash; none
// for "" and "?".
struct PreparedName {
  std::uint32_t from = 0, size = 0;
  std::uint64_t hash = 0;
  bool none = true;
};

// A row made from a game's header away from the list, on any thread: all
// but its names-table indices, which the builder then gives in file order.
struct PreparedGameRow {
  GameSummary row;
  PreparedName white, black, event, opening, result_text;
};

// Rows prepared one after another, with the texts of their names in one
// store.
struct PreparedRows {
  std::vector<PreparedGameRow> rows;
  std::string text;
  void clear() {
    rows.clear();
    text.clear();
  }
};

// Appends the row of the game to `out`. `kind` as the builder's.
void prepare_game_row(const GameRowFields& fields, std::uint8_t kind, const NameHashKey& key, PreparedRows& out);

class GameRowBuilder {
 public:
  GameRowBuilder(GameList& list, const GameListLimits& limits, std::uint8_t kind);

  // Adds the game's row; false when a limit is reached (the game is left
  // out and the list is capped).
  bool add_game_row(const GameRowFields& fields);
  // The same for a row prepared with this builder's key, whose names are in
  // `text`.
  bool add_prepared_row(const PreparedGameRow& prepared, std::string_view text);
  // The names-table index of the trimmed text; none for "" and "?".
  std::uint32_t intern_name(std::string_view text);
  // Hands the rows and names built so far to the shared list.
  void flush_game_rows();
  // The last flush: done set, capped when a limit was met or `capped`.
  void finish(std::optional<Error> error, bool capped);

  bool capped() const { return capped_; }
  std::uint8_t kind() const { return kind_; }
  const NameHashKey& name_key() const { return key_; }

 private:
  std::uint32_t intern_hashed(std::string_view text, std::uint64_t hash);
  // The name last interned for one column of the rows: events and
  // openings often repeat from one game to the next, and are then taken
  // without a look in the table.
  struct LastName {
    std::uint64_t hash = 0;
    std::uint32_t index = NO_NAME;
  };
  std::uint32_t intern_prepared(const PreparedName& name, std::string_view text, LastName& last);
  void grow_name_slots();

  GameList& list_;
  GameListLimits limits_;
  std::uint8_t kind_;
  NameHashKey key_;
  // The names of this builder, one after another in `name_text_`, found by
  // their hashes through open addressing: a slot holds the hash's high half
  // and the name's number here plus 1, 0 when free.
  std::string name_text_;
  std::vector<std::uint64_t> name_starts_{0};
  std::vector<std::uint64_t> name_hashes_;
  std::vector<std::uint64_t> name_slots_;
  std::vector<std::string> pending_names_;
  PreparedRows scratch_;
  LastName last_white_, last_black_, last_event_, last_opening_, last_result_;
  std::uint32_t first_name_ = 0;  // the names-table index of this builder's first name
  std::uint32_t shared_names_ = 0;
  std::uint64_t games_ = 0;
  std::uint64_t name_bytes_ = 0;
  bool capped_ = false;
  std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace quendral::chess
