/*
 * Cuts a byte buffer into PDF tokens. next() skips white space and comments, chooses a reader by
 * the first byte, and that reader moves pos_ past what it consumed. Each token's raw part is a
 * view into the buffer, which must therefore outlive it, while decoded names and strings are
 * copied into text. Broken input yields a Bad token rather than an error, and reading can go on
 * from the new position.
 */
#include "core/pdf/pdf_lexer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/base/hex_digit.h"

namespace quendral::pdf {
namespace {

Token simple(TokenKind kind, std::string_view raw) {
  Token t;
  t.kind = kind;
  t.raw = raw;
  return t;
}

}  // namespace

bool is_pdf_space(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_pdf_delimiter(unsigned char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

// Checks the shape first, then converts. On false `out` is untouched, which lets regular() reuse
// the same token as a keyword.
bool parse_pdf_number(std::string_view s, Token& out) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  std::size_t points = 0;
  for (std::size_t j = i; j < s.size(); ++j) {
    if (s[j] >= '0' && s[j] <= '9') {
      ++digits;
    } else if (s[j] == '.') {
      ++points;
    } else {
      return false;
    }
  }
  // Rejects an empty text, a lone sign or point, and forms such as "1.2.3".
  if (digits == 0 || points > 1) return false;
  if (points == 0) {
    std::int64_t v = 0;
    // from_chars accepts a minus sign but not a plus, so the plus is stepped over. Reading s[0] is
    // valid because at least one digit was found.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size()) {
      out.kind = TokenKind::Integer;
      out.integer = v;
      return true;
    }
  }
  // A real, or an integer too large for 64 bits.
  std::string text(s);
  // strtod needs a terminating NUL, which a view into the buffer does not promise, hence the copy.
  double v = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(v)) v = v < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  out.kind = TokenKind::Real;
  out.real = v;
  return true;
}

std::size_t literal_string_end(std::string_view s, std::size_t p) {
  int depth = 0;
  for (; p < s.size(); ++p) {
    // Together with the loop's own step this passes the escaped byte, so "\)" does not close the
    // string. For "(a(b)\)c)" from position 0 the result is 9.
    if (s[p] == '\\') {
      ++p;
    } else if (s[p] == '(') {
      ++depth;
    } else if (s[p] == ')' && --depth == 0) {
      return p + 1;
    }
  }
  return s.size();
}

// Loops because a comment can be followed by more space and comments. A comment stops before its
// line break, which the next pass takes as white space.
void Lexer::skip_space() {
  while (pos_ < buf_.size()) {
    const auto c = static_cast<unsigned char>(buf_[pos_]);
    if (is_pdf_space(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < buf_.size() && buf_[pos_] != '\n' && buf_[pos_] != '\r') ++pos_;
    } else {
      break;
    }
  }
}

Token Lexer::next() {
  skip_space();
  if (pos_ >= buf_.size()) return simple(TokenKind::End, {});
  const std::size_t start = pos_;
  const char c = buf_[pos_];
  switch (c) {
    case '(':
      return literal_string(start);
    case '<':
      // The two-byte "<<" must be tested first, or a dictionary would be read as a hex string.
      if (pos_ + 1 < buf_.size() && buf_[pos_ + 1] == '<') {
        pos_ += 2;
        return simple(TokenKind::DictOpen, buf_.substr(start, 2));
      }
      return hex_string(start);
    case '>':
      if (pos_ + 1 < buf_.size() && buf_[pos_ + 1] == '>') {
        pos_ += 2;
        return simple(TokenKind::DictClose, buf_.substr(start, 2));
      }
      // The stray byte is consumed, so a caller that carries on after Bad does not meet it again.
      ++pos_;
      return simple(TokenKind::Bad, buf_.substr(start, 1));
    case '[': ++pos_; return simple(TokenKind::ArrayOpen, buf_.substr(start, 1));
    case ']': ++pos_; return simple(TokenKind::ArrayClose, buf_.substr(start, 1));
    case '{': ++pos_; return simple(TokenKind::BraceOpen, buf_.substr(start, 1));
    case '}': ++pos_; return simple(TokenKind::BraceClose, buf_.substr(start, 1));
    case ')': ++pos_; return simple(TokenKind::Bad, buf_.substr(start, 1));
    case '/':
      return name(start);
    default:
      return regular(start);
  }
}

// Decodes while it scans, starting at depth 1 for the opening parenthesis. Balanced inner
// parentheses are kept in the text. Without a closing one the token is Bad and pos_ ends at the
// end of the buffer.
Token Lexer::literal_string(std::size_t start) {
  Token t;
  t.kind = TokenKind::String;
  std::string& out = t.text;
  ++pos_;
  int depth = 1;
  while (pos_ < buf_.size()) {
    char c = buf_[pos_++];
    if (c == '\\') {
      if (pos_ >= buf_.size()) break;
      c = buf_[pos_++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '\r':  // a line continued
          if (pos_ < buf_.size() && buf_[pos_] == '\n') ++pos_;
          break;
        case '\n':
          break;
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            // Takes up to two more octal digits: "\101" is 65, "A". Three digits can exceed a
            // byte, so "\400", 256, is cut to 0.
            for (int k = 0; k < 2 && pos_ < buf_.size() && buf_[pos_] >= '0' && buf_[pos_] <= '7'; ++k)
              v = v * 8 + (buf_[pos_++] - '0');
            out += static_cast<char>(v & 0xFF);
          } else {
            // Drops the backslash and keeps the byte, which also covers "\(", "\)" and "\\".
            out += c;
          }
      }
      // Skips the parenthesis count below, so escaped parentheses leave the depth alone.
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        t.raw = buf_.substr(start, pos_ - start);
        return t;
      }
    } else if (c == '\r') {
      // An end of line inside a string reads as one line feed.
      if (pos_ < buf_.size() && buf_[pos_] == '\n') ++pos_;
      c = '\n';
    }
    out += c;
  }
  return simple(TokenKind::Bad, buf_.substr(start));
}

Token Lexer::hex_string(std::size_t start) {
  Token t;
  t.kind = TokenKind::String;
  ++pos_;
  int high = -1;
  while (pos_ < buf_.size()) {
    const auto c = static_cast<unsigned char>(buf_[pos_++]);
    if (c == '>') {
      // An odd last digit counts as if a 0 followed: "<48656>" gives 0x48, 0x65, 0x60.
      if (high >= 0) t.text += static_cast<char>(high << 4);
      t.raw = buf_.substr(start, pos_ - start);
      return t;
    }
    if (is_pdf_space(c)) continue;
    const int v = hex_digit_value(static_cast<char>(c));
    // The offending byte has already been consumed, so the Bad token includes it and the next one
    // starts after it.
    if (v < 0) break;
    if (high < 0) {
      high = v;
    } else {
      t.text += static_cast<char>((high << 4) | v);
      high = -1;
    }
  }
  return simple(TokenKind::Bad, buf_.substr(start, pos_ - start));
}

Token Lexer::name(std::size_t start) {
  Token t;
  t.kind = TokenKind::Name;
  ++pos_;
  while (pos_ < buf_.size() && is_pdf_regular(static_cast<unsigned char>(buf_[pos_]))) {
    const char c = buf_[pos_];
    // "/A#20B" decodes to "A B". A "#" without two hex digits after it stays in the name as it is.
    if (c == '#' && pos_ + 2 < buf_.size() && hex_digit_value(buf_[pos_ + 1]) >= 0 && hex_digit_value(buf_[pos_ + 2]) >= 0) {
      t.text += static_cast<char>((hex_digit_value(buf_[pos_ + 1]) << 4) | hex_digit_value(buf_[pos_ + 2]));
      pos_ += 3;
      continue;
    }
    t.text += c;
    ++pos_;
  }
  t.raw = buf_.substr(start, pos_ - start);
  return t;
}

// next() comes here with a byte that is neither space nor delimiter, so raw has at least one byte
// and raw[0] exists.
Token Lexer::regular(std::size_t start) {
  while (pos_ < buf_.size() && is_pdf_regular(static_cast<unsigned char>(buf_[pos_]))) ++pos_;
  Token t;
  t.raw = buf_.substr(start, pos_ - start);
  const char c = t.raw[0];
  // Tokens that start like a number but are not one, such as "-" or "1.2.3", fall through to
  // Keyword.
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
    if (parse_pdf_number(t.raw, t)) return t;
  }
  t.kind = TokenKind::Keyword;
  return t;
}

}  // namespace quendral::pdf
