/*
 * Reads opening book entries straight from an open file by their index. The key order of the file
 * carries the lookup: a binary search finds the first entry of a position, and a forward walk
 * collects the rest of its run. Each entry's move is then matched against the legal moves of the
 * position, so no move comes out that cannot be played there.
 */
#include "core/chess/polyglot_book.h"

#include <algorithm>

#include "core/chess/position_keys.h"

namespace quendral::chess {
namespace {

constexpr std::size_t kMaxBookMoves = 256;

// Tests the form alone, without a board: top bit clear, promotion code 0 to 4, two different
// squares.
bool valid_move(std::uint16_t m) {
  const int to = m & 63, from = (m >> 6) & 63, promotion = (m >> 12) & 7;
  return !(m & 0x8000) && promotion <= 4 && from != to;
}

// Earlier bytes move up by eight bits at each step, so 01 02 gives 0x0102 whatever the machine's
// byte order.
std::uint64_t big_endian(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

Result<PolyglotBook> open_polyglot_book(const std::string& path) {
  auto file = open_regular(path);
  if (!file) {
    if (is_not_regular_file(file.error())) return Error::io(IoKind::InvalidInput, "not a regular file");
    return file.error();
  }
  // A partial entry at the end is not counted: 40 bytes give 2 entries.
  const std::uint64_t count = file->size() / 16;
  return PolyglotBook{count, std::move(*file)};
}

std::optional<BookEntry> read_book_entry(const PolyglotBook& book, std::uint64_t index) {
  unsigned char raw[16];
  if (read_file_at(book.file, index * 16, reinterpret_cast<char*>(raw), 16) != 16) return std::nullopt;
  return BookEntry{big_endian(raw, 8), static_cast<std::uint16_t>(big_endian(raw + 8, 2)),
                   static_cast<std::uint16_t>(big_endian(raw + 10, 2)), static_cast<std::uint32_t>(big_endian(raw + 12, 4))};
}

bool is_polyglot_book(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = name.substr(dot + 1);
  if (extension.size() != 3 || (extension[0] | 0x20) != 'b' || (extension[1] | 0x20) != 'i' ||
      (extension[2] | 0x20) != 'n')
    return false;
  auto book = open_polyglot_book(path);
  if (!book || book->count == 0 || book->file.size() % 16 != 0) return false;
  std::vector<std::uint64_t> samples;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(book->count, 64); ++i) samples.push_back(i);
  // The last 64 entries are sampled too, but never from before index 64, so none is read twice.
  // With 100 entries this adds 64 to 99, with 1000 it adds 936 to 999.
  for (std::uint64_t i = book->count > 64 ? std::max<std::uint64_t>(book->count - 64, 64) : book->count; i < book->count; ++i)
    samples.push_back(i);
  bool any_key = false;
  std::uint64_t previous = 0;
  for (std::size_t s = 0; s < samples.size(); ++s) {
    const auto entry = read_book_entry(*book, samples[s]);
    if (!entry || !valid_move(entry->move)) return false;
    // The samples run in rising index order, so a key smaller than the one before it means the
    // file is not sorted.
    if (s > 0 && entry->key < previous) return false;
    previous = entry->key;
    any_key = any_key || entry->key != 0;
  }
  return any_key;
}

std::vector<BookEntry> sort_book_moves(std::vector<BookEntry> moves) {
  std::stable_sort(moves.begin(), moves.end(), [](const BookEntry& a, const BookEntry& b) { return a.weight > b.weight; });
  return moves;
}

std::optional<Move> book_move(const Position& position, std::uint16_t m) {
  // Must come before the table lookup, since codes 5 to 7 lie past its five entries.
  if (((m >> 12) & 7) > 4) return std::nullopt;
  const int to = m & 63, from = (m >> 6) & 63;
  static constexpr PieceType kPromotions[] = {PieceType::None, PieceType::Knight, PieceType::Bishop, PieceType::Rook,
                                              PieceType::Queen};
  const PieceType promotion = kPromotions[(m >> 12) & 7];
  MoveList moves;
  position.legal_moves(moves);
  // Castling needs no special case: Polyglot names it as the king moving to its rook's square, as
  // the legal moves here do.
  for (const Move& legal : moves)
    if (legal.from == from && legal.to == to && legal.promotion == promotion) return legal;
  return std::nullopt;
}

std::vector<BookEntry> book_moves_of(const PolyglotBook& book, const Position& position) {
  const std::uint64_t key = polyglot_key(position);
  std::uint64_t low = 0, high = book.count;
  // Ends with `low` at the first entry whose key is not below the wanted one, or at `count` if
  // there is none. A failed read gives an empty list.
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2;
    const auto entry = read_book_entry(book, mid);
    if (!entry) return {};
    if (entry->key < key) low = mid + 1;
    else high = mid;
  }
  std::vector<BookEntry> out;
  for (std::uint64_t i = low; i < book.count && out.size() < kMaxBookMoves; ++i) {
    const auto entry = read_book_entry(book, i);
    if (!entry || entry->key != key) break;
    if (!book_move(position, entry->move)) continue;
    // The top bit is left out of the comparison because book_move ignores it too. Of two entries
    // for one move, the first stays.
    const bool taken = std::any_of(out.begin(), out.end(), [&](const BookEntry& e) { return (e.move & 0x7FFF) == (entry->move & 0x7FFF); });
    if (!taken) out.push_back(*entry);
  }
  return out;
}

}  // namespace quendral::chess
