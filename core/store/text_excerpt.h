#pragma once
// The excerpt of a text hit: the full-text function `excerpt`, called as
// FTS5's own snippet() is and giving the very same text, made in one pass
// over the hits of the row and the words of its text.
//
// snippet() weighs a window of words for every hit, and weighs each by going
// over every hit of the row again: a file that holds the sought word a
// million times costs it a million times a million steps, and the search
// holds the store for hours. `excerpt` weighs the same windows, in the same
// order and by the same score, with a window that slides along the hits, so
// that its time grows with the row's hits and words.
//
//   excerpt(text, column, open, close, ellipsis, words)
//
// picks the best window of at most `words` words (preferring the one where a
// sentence begins), puts `open` and `close` around each match inside it, and
// `ellipsis` where text was left out before or after it.

#include "core/base/result.h"

namespace quendral {

class StoreConnection;

// Adds `excerpt` to the FTS5 tables of this connection.
Status add_text_excerpt(StoreConnection& connection);

}  // namespace quendral
