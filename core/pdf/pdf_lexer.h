#pragma once
// The tokens of PDF syntax over a byte buffer, for the object parser and
// the content parser.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendral::pdf {

bool is_pdf_space(unsigned char c);      // NUL, tab, LF, FF, CR, space
bool is_pdf_delimiter(unsigned char c);  // ( ) < > [ ] { } / %
inline bool is_pdf_regular(unsigned char c) { return !is_pdf_space(c) && !is_pdf_delimiter(c); }

enum class TokenKind {
  End,         // nothing more
  Bad,         // a broken string or name
  Integer,
  Real,
  Name,        // `text` holds the decoded name
  String,      // literal or hex; `text` holds the bytes
  ArrayOpen,
  ArrayClose,
  DictOpen,
  DictClose,
  BraceOpen,
  BraceClose,
  Keyword,     // any other regular token (true, R, obj, an operator, ...)
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view raw;  // the token's bytes in the buffer
  std::string text;      // decoded name or string bytes
  std::int64_t integer = 0;
  double real = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view buffer, std::size_t pos = 0) : buf_(buffer), pos_(pos) {}

  Token next();
  // Skips white space and comments.
  void skip_space();
  std::size_t pos() const { return pos_; }
  void set_pos(std::size_t pos) { pos_ = pos; }
  std::string_view buffer() const { return buf_; }

 private:
  Token literal_string(std::size_t start);
  Token hex_string(std::size_t start);
  Token name(std::size_t start);
  Token regular(std::size_t start);

  std::string_view buf_;
  std::size_t pos_;
};

// The position just after the literal string that opens at `open` (its
// "(": nested parentheses counted, a backslash skipping the byte after
// it); the end of `text` when it is not closed.
std::size_t literal_string_end(std::string_view text, std::size_t open);

// Reads a number token's text: an optional sign, digits with at most one
// point. Integers that overflow become reals; reals are kept finite.
bool parse_pdf_number(std::string_view text, Token& out);

}  // namespace quendral::pdf
