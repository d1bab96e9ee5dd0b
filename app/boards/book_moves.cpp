/*
 * Looks up a position in the opening book and gives its moves with notation, resulting position
 * and share of the weights. Drawing asks on each frame, so book_moves answers from the view's
 * one-position cache and reads the file only when the FEN changes.
 */
#include "app/boards/book_moves.h"

#include "core/chess/polyglot_book.h"
#include "core/chess/position_keys.h"
#include "core/chess/san.h"

namespace quendral {

namespace {

std::vector<BookMove> read_book_moves(const std::string& path, std::string_view fen) {
  auto book = chess::open_polyglot_book(path);
  const auto position = chess::parse_fen(fen);
  if (!book.ok() || !position) return {};
  const std::vector<chess::BookEntry> entries = chess::sort_book_moves(chess::book_moves_of(*book, *position));
  // The sum includes entries skipped below because they give no move, so the shares shown can add
  // up to less than 100. Weights of 30 and 10 give 75 and 25.
  std::uint64_t sum = 0;
  for (const chess::BookEntry& e : entries) sum += e.weight;
  std::vector<BookMove> out;
  for (const chess::BookEntry& e : entries) {
    const auto move = chess::book_move(*position, e.move);
    if (!move) continue;
    const chess::PlayedMove played = chess::describe_move(*position, *move);
    BookMove m;
    m.san = played.san;
    m.uci = played.uci;
    m.fen_after = played.fen_after;
    m.share = sum == 0 ? 0.0f : static_cast<float>(e.weight * 100.0 / static_cast<double>(sum));
    m.learn = e.learn;
    m.weight = e.weight;
    m.from = played.from;
    m.to = played.to;
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

const std::vector<BookMove>& book_moves(const BoardView& view, std::string_view fen) {
  // The cache is keyed by the FEN alone, so code that changes book_path must also reset
  // book_cache.fen. An empty answer is kept too, and a book that fails to open is not tried again
  // on each frame.
  if (view.book_cache.fen && *view.book_cache.fen == fen) return view.book_cache.moves;
  view.book_cache.moves = view.book_path ? read_book_moves(*view.book_path, fen) : std::vector<BookMove>{};
  view.book_cache.fen = std::string(fen);
  return view.book_cache.moves;
}

std::uint64_t book_entry_count(const std::string& path) {
  auto book = chess::open_polyglot_book(path);
  return book.ok() ? book->count : 0;
}

}  // namespace quendral
