#pragma once
// The opening book's moves of one position, heaviest first, with their
// share of the weights. The answer for the last position asked stays in the
// view, so that frames of the same position do not read the book again.

#include <string_view>
#include <vector>

#include "app/boards/board_view.h"

namespace quendral {

// Valid until the next call. Empty without a book, for a position that
// does not read, or when the book cannot be read.
const std::vector<BookMove>& book_moves(const BoardView& view, std::string_view fen);

// Entries in the book file (its size / 16); 0 when it cannot be opened.
std::uint64_t book_entry_count(const std::string& path);

}  // namespace quendral
