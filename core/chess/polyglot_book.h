#pragma once
// Polyglot opening books: 16-byte big-endian entries (key, move, weight,
// learn) sorted by position key. Recognised by name and a sample of
// entries, opened without waiting on pipes or devices, read one entry at a
// time; never loaded whole.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/chess/position.h"
#include "core/platform/regular_file.h"

namespace quendral::chess {

struct BookEntry {
  std::uint64_t key = 0;
  std::uint16_t move = 0;  // target bits 0-5, source 6-11, promotion 12-14
  std::uint16_t weight = 0;
  std::uint32_t learn = 0;
};

struct PolyglotBook {
  std::uint64_t count = 0;
  RegularFile file;
};

bool is_polyglot_book(const std::string& path);
Result<PolyglotBook> open_polyglot_book(const std::string& path);
std::optional<BookEntry> read_book_entry(const PolyglotBook& book, std::uint64_t index);

// Heaviest first; equal weights keep their order.
std::vector<BookEntry> sort_book_moves(std::vector<BookEntry> moves);

// The position's book moves that are legal there, each once, at most 256,
// in book order.
std::vector<BookEntry> book_moves_of(const PolyglotBook& book, const Position& position);

// The legal move a book entry names, or none.
std::optional<Move> book_move(const Position& position, std::uint16_t move);

}  // namespace quendral::chess
