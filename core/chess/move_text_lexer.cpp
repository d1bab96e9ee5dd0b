/*
 * Cuts move text into words, glyphs, parentheses and comments, one token per call, taking each off
 * the front of `rest`. An empty `rest` gives a default token. The flags for an open comment and
 * for the start of a line live in the lexer, so both carry over from one call to the next and to
 * text the caller supplies later.
 */
#include "core/chess/move_text_lexer.h"

#include <array>

#include "core/base/utf8.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

using TokenKind = MoveToken::Kind;

MoveToken brace_comment(MoveTextLexer& lx) {
  const std::size_t close = lx.rest.find('}');
  MoveToken t{TokenKind::Comment, {}, 0};
  // Without a closing brace `in_comment` stays set: "{a" followed by a new text "b} c" gives the
  // comments "a" and "b", then the word "c".
  if (close == std::string_view::npos) {
    t.text = lx.rest;
    lx.rest = {};
  } else {
    t.text = lx.rest.substr(0, close);
    lx.rest.remove_prefix(close + 1);
    lx.in_comment = false;
  }
  lx.at_line_start = false;
  return t;
}

// The ASCII bytes that end a word: white space and the special characters.
constexpr auto kEndsWord = [] {
  std::array<bool, 128> ends{};
  for (char c : std::string_view("{}();$ \t\n\v\f\r")) ends[static_cast<unsigned char>(c)] = true;
  return ends;
}();

bool ends_word(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return kEndsWord[c];
  return white_space_length_at(text, at) > 0;
}

}  // namespace

MoveToken lex_move_text(MoveTextLexer& lx) {
  // With nothing left to read, an open comment gives the default token below, not an empty
  // comment.
  if (lx.in_comment && !lx.rest.empty()) return brace_comment(lx);
  for (;;) {
    if (lx.rest.empty()) return {};
    const char c = lx.rest.front();
    const bool line_start = lx.at_line_start;
    // Cleared for each character and set again only by a line feed, so a "%" after leading blanks
    // starts a word, not a skipped line.
    lx.at_line_start = false;
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\f':
      case '\r':
        lx.rest.remove_prefix(1);
        if (c == '\n') lx.at_line_start = true;
        continue;
      case '$': {
        std::size_t i = 1;
        unsigned value = 0;
        while (i < lx.rest.size() && lx.rest[i] >= '0' && lx.rest[i] <= '9') {
          // Stops growing at 1,000 or more, so `value` stays below 10,000 however many digits
          // follow.
          if (value < 1000) value = value * 10 + static_cast<unsigned>(lx.rest[i] - '0');
          ++i;
        }
        const bool digits = i > 1;
        lx.rest.remove_prefix(i);
        // A "$" alone, "$0" and "$300" are consumed without giving a token.
        if (digits && value >= 1 && value <= 255) return {TokenKind::Glyph, {}, static_cast<std::uint8_t>(value)};
        continue;
      }
      case '(':
        lx.rest.remove_prefix(1);
        return {TokenKind::VariationOpen, {}, 0};
      case ')':
        lx.rest.remove_prefix(1);
        return {TokenKind::VariationClose, {}, 0};
      case ';': {
        const std::size_t nl = lx.rest.find('\n');
        MoveToken t{TokenKind::Comment, lx.rest.substr(1, nl == std::string_view::npos ? std::string_view::npos : nl - 1), 0};
        // The line feed stays in `rest`, so the next call reads it and marks the line start;
        // without that, a "%" line after this comment would be read as words.
        lx.rest = nl == std::string_view::npos ? std::string_view{} : lx.rest.substr(nl);
        return t;
      }
      case '{':
        lx.rest.remove_prefix(1);
        lx.in_comment = true;
        return brace_comment(lx);
      default:
        break;
    }
    if (c == '%' && line_start) {
      const std::size_t nl = lx.rest.find('\n');
      lx.rest = nl == std::string_view::npos ? std::string_view{} : lx.rest.substr(nl);
      continue;
    }
    // A word: up to white space or a special character, at least one
    // character long.
    std::size_t end = 1;
    // A first character of several bytes is taken whole; one that does not decode counts as a
    // single byte, so the lexer still moves on.
    if (static_cast<unsigned char>(c) >= 0x80) {
      const Utf8Sequence seq = decode_utf8_at(lx.rest, 0);
      end = seq.length ? seq.length : 1;
    }
    // A character that would end a word makes a word of its own.
    if (!ends_word(lx.rest, 0))
      while (end < lx.rest.size() && !ends_word(lx.rest, end)) ++end;
    MoveToken t{TokenKind::Word, lx.rest.substr(0, end), 0};
    lx.rest.remove_prefix(end);
    return t;
  }
}

}  // namespace quendral::chess
