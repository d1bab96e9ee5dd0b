#pragma once
// One bounded text built from pieces (lines of a file, paragraphs of a
// document, transcript lines) with its white space cleaned: either every
// run of white space becomes one space and each piece one line (words), or
// each piece stays a line of its own with its indentation (source code), a
// blank piece marking a paragraph break. Invisible and control characters
// are dropped or made spaces on the way.

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

struct NormalisedText {
  std::string text;
  std::string scratch;         // one piece at a time; its capacity is reused
  std::size_t limit = 0;       // the most bytes the pushes may add to `text`
  std::size_t written = 0;     // bytes added so far, separators included
  bool blank_pending = false;  // keep-lines: a blank piece came after text
  bool keep_lines = false;     // false: words; true: lines kept (source code)
};

// Appends one piece (a line; split a text at its line feeds first). True
// when the piece was taken whole or added nothing; false once the limit is
// reached, and the caller then stops feeding. In words mode the part that
// fits is kept, cut before its last word or, for one long word, at a
// character boundary; in keep-lines mode a piece that does not fit is not
// added at all.
bool push_words_normalised(NormalisedText& out, std::string_view piece);

// Soft hyphens, zero-width spaces, word joiners and byte-order marks
// removed; other control characters (tab to carriage return and U+0085
// kept) made spaces. The input itself when nothing changes.
std::string_view clean_text_chars(std::string_view text, std::string& storage);

}  // namespace quendral
