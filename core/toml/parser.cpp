// The TOML reader: one pass over the text, building the value tree with the
// span and line of every key and value. Table rules (no table defined twice,
// dotted keys never reopen a table defined elsewhere, inline tables and
// arrays are closed once written) are checked while the tree grows.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>

#include "core/base/byte_words.h"
#include "core/base/hex_digit.h"
#include "core/toml/document.h"
#include "core/toml/scalar_reader.h"

namespace quendral::toml {

// Parser keeps its name in quendral::toml, where Document befriends it, so
// the types its members hold need a name outside this file's anonymous
// namespace too.
namespace parser_detail {

struct KeyPart {
  std::string key;
  Span span;
};

}  // namespace parser_detail

namespace {

using parser_detail::KeyPart;

struct Failure {
  std::string message;
  std::size_t offset;
};

// How deep the tree may grow: every table, array and value below the root
// counts one level, whether it was made by a header, a dotted key, an inline
// table or an array (an array of tables counts two: the array and its
// table). Every walk of the tree, its destructor included, recurses at most
// this deep.
constexpr std::size_t kMaxDepth = 200;

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::string quoted_key(const std::vector<KeyPart>& keys, std::size_t upto) {
  std::string out;
  for (std::size_t i = 0; i <= upto && i < keys.size(); ++i) {
    if (i) out += '.';
    out += keys[i].key;
  }
  return out;
}

// As first_invalid_utf8, passing over plain ASCII eight bytes at a time. A
// valid multi-byte sequence holds no ASCII byte, so each run of other bytes
// can be checked on its own.
std::size_t first_invalid_utf8_in(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i == n) break;
    std::size_t end = i;
    while (end < n && static_cast<unsigned char>(s[end]) >= 0x80) ++end;
    const std::size_t bad = first_invalid_utf8(s.substr(i, end - i));
    if (bad != std::string_view::npos) return i + bad;
    i = end;
  }
  return std::string_view::npos;
}

// Whether the eight bytes at `at` hold a byte below 0x20 (a tab, a line end
// or another control character) or the byte 0x7F. The bytes of UTF-8
// sequences, 0x80 and up, are neither.
bool has_control_byte(const char* at) {
  const std::uint64_t word = byte_words::load(at);
  return (byte_words::below(word, 0x20) | byte_words::equal(word, 0x7F)) != 0;
}

// A control character other than a tab, which a comment may not hold: the
// line end that closes it, or a fault.
bool ends_comment(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && u != '\t') || u == 0x7F;
}

// Closes an inline table and the dotted tables made inside it. Values
// nested in it were closed when they were read.
void seal(Table& t) {
  t.sealed = true;
  for (Entry& e : t.entries) {
    Table* sub = e.value.as_table();
    if (sub && !sub->sealed) seal(*sub);
  }
}

}  // namespace

class Parser {
 public:
  explicit Parser(Document& doc) : doc_(doc), s_(doc.text_) {}

  void run() {
    std::size_t bad = first_invalid_utf8_in(s_);
    if (bad != std::string_view::npos) fail("invalid UTF-8", bad);
    if (s_.size() >= 3 && std::memcmp(s_.data(), "\xEF\xBB\xBF", 3) == 0) p_ = 3;

    Table root;
    root.style = TableStyle::Root;
    root.header = Span{0, s_.size()};
    root.section = Span{0, s_.size()};
    root.body_end = p_;
    doc_.root_ = Value(ValueKind::Table, std::move(root), Span{0, s_.size()}, 1);
    section_ = doc_.root_.as_table();
    current_ = section_;

    while (p_ < s_.size()) {
      std::size_t line_begin = p_;
      skip_ws();
      if (p_ >= s_.size()) break;
      char c = s_[p_];
      if (c == '\n' || c == '\r') {
        newline();
        continue;
      }
      if (c == '#') {
        comment();
        end_of_line();
        continue;
      }
      if (c == '[') {
        section_->section.end = line_begin;
        header();
        end_of_line();
        section_->body_end = p_;
        continue;
      }
      statement(*current_);
      end_of_line();
      section_->body_end = p_;
    }
    section_->section.end = s_.size();
  }

  // The whole text as one dotted key.
  std::optional<std::vector<std::string>> whole_key() {
    if (first_invalid_utf8_in(s_) != std::string_view::npos) return std::nullopt;
    try {
      skip_ws();
      std::vector<KeyPart> parts = key_path();
      skip_ws();
      if (p_ != s_.size()) return std::nullopt;
      std::vector<std::string> keys;
      for (KeyPart& k : parts) keys.push_back(std::move(k.key));
      return keys;
    } catch (const Failure&) {
      return std::nullopt;
    }
  }

 private:
  [[noreturn]] void fail(std::string message, std::size_t at) {
    throw Failure{std::move(message), std::min(at, s_.size())};
  }

  // The line of an offset. The reader asks about places at or just behind
  // where it reads, so the answer is kept and walked forward line by line;
  // only a place further back needs a search.
  std::size_t line_at(std::size_t offset) {
    const std::vector<std::size_t>& starts = doc_.line_starts_;
    if (offset < starts[line_ - 1]) {
      line_ = doc_.line_of(offset);
      return line_;
    }
    while (line_ < starts.size() && starts[line_] <= offset) ++line_;
    return line_;
  }

  // ---- whitespace, comments and line ends ---------------------------------

  void skip_ws() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
  }

  void newline() {
    if (s_[p_] == '\n') {
      ++p_;
    } else if (s_[p_] == '\r' && p_ + 1 < s_.size() && s_[p_ + 1] == '\n') {
      p_ += 2;
    } else {
      fail("carriage return not followed by a line feed", p_);
    }
  }

  bool at_newline() const {
    return p_ < s_.size() && (s_[p_] == '\n' || (s_[p_] == '\r' && p_ + 1 < s_.size() && s_[p_ + 1] == '\n'));
  }

  void comment() {
    ++p_;  // '#'
    // Most of a comment is printable: passed over eight bytes at a time up
    // to the word that holds a control byte, which is then read byte by
    // byte; a tab lets the comment go on, a line end or any other control
    // character ends the scan.
    const char* text = s_.data();
    const std::size_t n = s_.size();
    std::size_t at = p_;
    for (;;) {
      while (at + 8 <= n && !has_control_byte(text + at)) at += 8;
      const std::size_t word_end = std::min(at + 8, n);
      while (at < word_end && !ends_comment(text[at])) ++at;
      if (at < word_end || at == n) break;
    }
    p_ = at;
    if (p_ < s_.size() && !at_newline()) fail("control character in a comment", p_);
  }

  // After a statement: spaces, an optional comment, then a line end or the end.
  void end_of_line() {
    skip_ws();
    if (p_ < s_.size() && s_[p_] == '#') comment();
    if (p_ >= s_.size()) return;
    if (s_[p_] == '\n' || s_[p_] == '\r') {
      newline();
      return;
    }
    fail("expected a line end after the value", p_);
  }

  // Whitespace, line ends and comments, as allowed between array elements.
  void skip_layout() {
    for (;;) {
      skip_ws();
      if (p_ >= s_.size()) return;
      if (s_[p_] == '#') {
        comment();
      } else if (s_[p_] == '\n' || s_[p_] == '\r') {
        newline();
      } else {
        return;
      }
    }
  }

  // ---- keys ----------------------------------------------------------------

  KeyPart key_part() {
    std::size_t start = p_;
    if (p_ >= s_.size()) fail("expected a key", p_);
    char c = s_[p_];
    KeyPart part;
    if (c == '"' || c == '\'') {
      if (s_.compare(p_, 3, c == '"' ? "\"\"\"" : "'''") == 0)
        fail("a multi-line string cannot be a key", p_);
      String str = line_string(c);
      part.key = std::move(str.text);
    } else {
      while (p_ < s_.size() && is_bare_key_char(s_[p_])) ++p_;
      if (p_ == start) fail("expected a key", p_);
      part.key = std::string(s_.substr(start, p_ - start));
    }
    part.span = Span{start, p_};
    return part;
  }

  std::vector<KeyPart> key_path() {
    std::vector<KeyPart> keys;
    key_path(keys);
    return keys;
  }

  // The same into `keys`, whose storage is reused.
  void key_path(std::vector<KeyPart>& keys) {
    keys.clear();
    keys.push_back(key_part());
    for (;;) {
      std::size_t save = p_;
      skip_ws();
      if (p_ < s_.size() && s_[p_] == '.') {
        if (keys.size() >= kMaxDepth) fail("keys nested too deeply", keys.front().span.begin);
        ++p_;
        skip_ws();
        keys.push_back(key_part());
      } else {
        p_ = save;
        return;
      }
    }
  }

  // The list of keys for a statement at nesting `depth`: one per depth, as
  // a statement inside an inline table is read while the keys of the
  // statement around it are still needed.
  std::vector<KeyPart>& key_buffer(std::size_t depth) {
    while (key_buffers_.size() <= depth) key_buffers_.emplace_back();
    return key_buffers_[depth];
  }

  // ---- headers -------------------------------------------------------------

  void header() {
    std::size_t start = p_;
    bool array = p_ + 1 < s_.size() && s_[p_ + 1] == '[';
    p_ += array ? 2 : 1;
    skip_ws();
    std::vector<KeyPart>& keys = key_buffer(0);
    key_path(keys);
    skip_ws();
    if (p_ >= s_.size() || s_[p_] != ']') fail("expected `]` to close the table header", p_);
    ++p_;
    if (array) {
      if (p_ >= s_.size() || s_[p_] != ']') fail("expected `]]` to close the array header", p_);
      ++p_;
    }
    Span span{start, p_};
    std::size_t line = line_at(start);

    Table* t = doc_.root_.as_table();
    std::size_t depth = 0;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      Entry* e = t->find(keys[i].key);
      depth += e && e->value.is_array_of_tables() ? 2 : 1;
      if (!e) {
        Table implicit;
        implicit.style = TableStyle::Implicit;
        Entry ne{keys[i].key, keys[i].span, line, Span{}, Value(ValueKind::Table, std::move(implicit), Span{}, line)};
        t = t->add(std::move(ne)).value.as_table();
        continue;
      }
      if (Table* sub = e->value.as_table()) {
        if (sub->sealed) fail("inline table `" + quoted_key(keys, i) + "` cannot be extended", keys[i].span.begin);
        t = sub;
      } else if (e->value.is_array_of_tables()) {
        t = e->value.as_array()->items.back().as_table();
      } else {
        fail("key `" + quoted_key(keys, i) + "` is not a table", keys[i].span.begin);
      }
    }

    const KeyPart& last = keys.back();
    depth += array ? 2 : 1;
    if (depth > kMaxDepth) fail("tables nested too deeply", start);
    Table fresh;
    fresh.style = TableStyle::Header;
    fresh.header = span;
    fresh.section = Span{start, s_.size()};
    Entry* e = t->find(last.key);
    if (array) {
      if (!e) {
        Array aot;
        aot.of_tables = true;
        aot.items.emplace_back(ValueKind::Table, std::move(fresh), span, line);
        Entry ne{last.key, last.span, line, Span{}, Value(ValueKind::Array, std::move(aot), span, line)};
        e = &t->add(std::move(ne));
      } else if (e->value.is_array_of_tables()) {
        e->value.as_array()->items.emplace_back(ValueKind::Table, std::move(fresh), span, line);
      } else {
        fail("key `" + quoted_key(keys, keys.size() - 1) + "` is not an array of tables", last.span.begin);
      }
      section_ = e->value.as_array()->items.back().as_table();
      section_depth_ = depth;
    } else {
      if (!e) {
        Entry ne{last.key, last.span, line, Span{}, Value(ValueKind::Table, std::move(fresh), span, line)};
        e = &t->add(std::move(ne));
      } else {
        Table* existing = e->value.as_table();
        if (!existing || existing->style != TableStyle::Implicit)
          fail("table `" + quoted_key(keys, keys.size() - 1) + "` is defined twice", last.span.begin);
        existing->style = TableStyle::Header;
        existing->header = span;
        existing->section = fresh.section;
        e->key_span = last.span;
        e->key_line = line;
        e->value.set_span(span, line);
      }
      section_ = e->value.as_table();
      section_depth_ = depth;
    }
    current_ = section_;
  }

  // ---- key/value statements ------------------------------------------------

  void statement(Table& into) {
    std::size_t start = p_;
    std::vector<KeyPart>& keys = key_buffer(0);
    key_path(keys);
    if (section_depth_ + keys.size() > kMaxDepth) fail("keys nested too deeply", start);
    skip_ws();
    if (p_ >= s_.size() || s_[p_] != '=') fail("expected `=` after a key", p_);
    ++p_;
    skip_ws();
    Value v = value(section_depth_ + keys.size());
    Span stmt{start, v.span().end};
    insert(into, keys, std::move(v), stmt);
  }

  void insert(Table& into, const std::vector<KeyPart>& keys, Value v, Span stmt) {
    Table* t = &into;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      Entry* e = t->find(keys[i].key);
      if (!e) {
        Table dotted;
        dotted.style = TableStyle::Dotted;
        std::size_t line = line_at(keys[i].span.begin);
        Entry ne{keys[i].key, keys[i].span, line, Span{}, Value(ValueKind::Table, std::move(dotted), Span{}, line)};
        t = t->add(std::move(ne)).value.as_table();
        continue;
      }
      Table* sub = e->value.as_table();
      if (!sub) fail("key `" + quoted_key(keys, i) + "` is not a table", keys[i].span.begin);
      if (sub->style != TableStyle::Dotted || sub->sealed)
        fail("table `" + quoted_key(keys, i) + "` cannot be extended with a dotted key", keys[i].span.begin);
      t = sub;
    }
    const KeyPart& last = keys.back();
    if (t->find(last.key)) fail("duplicate key `" + quoted_key(keys, keys.size() - 1) + "`", last.span.begin);
    t->add(Entry{last.key, last.span, line_at(last.span.begin), stmt, std::move(v)});
  }

  // ---- values --------------------------------------------------------------

  // A value at `depth` levels below the root.
  Value value(std::size_t depth) {
    if (depth > kMaxDepth) fail("values nested too deeply", p_);
    if (p_ >= s_.size()) fail("expected a value", p_);
    std::size_t start = p_;
    std::size_t line = line_at(start);
    char c = s_[p_];
    switch (c) {
      case '"':
      case '\'': {
        bool multi = s_.compare(p_, 3, c == '"' ? "\"\"\"" : "'''") == 0;
        String str = multi ? multi_line_string(c) : line_string(c);
        return Value(ValueKind::String, std::move(str), Span{start, p_}, line);
      }
      case '[':
        return array(depth);
      case '{':
        return inline_table(depth);
      case 't':
      case 'f': {
        std::string_view word = c == 't' ? "true" : "false";
        if (s_.compare(p_, word.size(), word) != 0) fail("expected a value", p_);
        p_ += word.size();
        return Value(ValueKind::Boolean, c == 't', Span{start, p_}, line);
      }
      default:
        return number_or_datetime();
    }
  }

  Value number_or_datetime() {
    std::size_t start = p_;
    std::size_t line = line_at(start);
    auto token_char = [](char ch) {
      return is_bare_key_char(ch) || ch == '+' || ch == '.' || ch == ':';
    };
    while (p_ < s_.size() && token_char(s_[p_])) ++p_;
    // A date followed by a space and a time is one date-time.
    if (p_ - start == 10 && s_[start + 4] == '-' && p_ + 3 < s_.size() && s_[p_] == ' ' &&
        is_digit(s_[p_ + 1]) && is_digit(s_[p_ + 2]) && s_[p_ + 3] == ':') {
      ++p_;
      while (p_ < s_.size() && token_char(s_[p_])) ++p_;
    }
    std::string_view token = s_.substr(start, p_ - start);
    if (token.empty()) fail("expected a value", start);
    Span span{start, p_};

    bool date_like = token.size() >= 5 && is_digit(token[0]) && is_digit(token[1]) &&
                     is_digit(token[2]) && is_digit(token[3]) && token[4] == '-';
    bool time_like = token.size() >= 3 && is_digit(token[0]) && is_digit(token[1]) && token[2] == ':';
    if (date_like || time_like) {
      std::optional<DateTime> dt = parse_datetime(token);
      if (!dt) fail("invalid date or time", start);
      ValueKind kind = dt->has_offset ? ValueKind::OffsetDateTime
                       : dt->has_date && dt->has_time ? ValueKind::LocalDateTime
                       : dt->has_date ? ValueKind::LocalDate
                                      : ValueKind::LocalTime;
      return Value(kind, std::move(*dt), span, line);
    }
    NumberToken num = read_number(token);
    if (!num.error.empty()) fail(num.error, start);
    if (num.is_float) {
      num.floating.text = std::string(token);
      return Value(ValueKind::Float, std::move(num.floating), span, line);
    }
    num.integer.text = std::string(token);
    return Value(ValueKind::Integer, num.integer, span, line);
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  Value array(std::size_t depth) {
    std::size_t start = p_;
    std::size_t line = line_at(start);
    ++p_;
    Array arr;
    for (;;) {
      skip_layout();
      if (p_ >= s_.size()) fail("expected `]` to close the array", p_);
      if (s_[p_] == ']') {
        ++p_;
        break;
      }
      arr.items.push_back(value(depth + 1));
      skip_layout();
      if (p_ < s_.size() && s_[p_] == ',') {
        ++p_;
        continue;
      }
      if (p_ < s_.size() && s_[p_] == ']') {
        ++p_;
        break;
      }
      fail("expected `,` or `]` in an array", p_);
    }
    return Value(ValueKind::Array, std::move(arr), Span{start, p_}, line);
  }

  Value inline_table(std::size_t depth) {
    std::size_t start = p_;
    std::size_t line = line_at(start);
    ++p_;
    Table table;
    table.style = TableStyle::Inline;
    skip_ws();
    if (p_ < s_.size() && s_[p_] == '}') {
      ++p_;
    } else {
      for (;;) {
        skip_ws();
        std::size_t stmt_start = p_;
        std::vector<KeyPart>& keys = key_buffer(depth + 1);
        key_path(keys);
        if (depth + keys.size() > kMaxDepth) fail("keys nested too deeply", stmt_start);
        skip_ws();
        if (p_ >= s_.size() || s_[p_] != '=') fail("expected `=` after a key", p_);
        ++p_;
        skip_ws();
        Value v = value(depth + keys.size());
        Span stmt{stmt_start, v.span().end};
        insert(table, keys, std::move(v), stmt);
        skip_ws();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          skip_ws();
          if (p_ < s_.size() && s_[p_] == '}') fail("trailing comma in an inline table", p_);
          continue;
        }
        if (p_ < s_.size() && s_[p_] == '}') {
          ++p_;
          break;
        }
        fail("expected `,` or `}` in an inline table", p_);
      }
    }
    table.header = Span{start, p_};
    seal(table);
    return Value(ValueKind::Table, std::move(table), Span{start, p_}, line);
  }

  // ---- strings -------------------------------------------------------------

  void control_check(std::size_t at) {
    unsigned char c = static_cast<unsigned char>(s_[at]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) fail("control character in a string", at);
  }

  void escape(std::string& out) {
    std::size_t at = p_;
    ++p_;  // backslash
    if (p_ >= s_.size()) fail("unterminated string", at);
    char c = s_[p_++];
    switch (c) {
      case 'b': out += '\b'; return;
      case 't': out += '\t'; return;
      case 'n': out += '\n'; return;
      case 'f': out += '\f'; return;
      case 'r': out += '\r'; return;
      case '"': out += '"'; return;
      case '\\': out += '\\'; return;
      case 'u':
      case 'U': {
        std::size_t n = c == 'u' ? 4 : 8;
        if (p_ + n > s_.size()) fail("incomplete unicode escape", at);
        std::uint32_t cp = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const int d = hex_digit_value(s_[p_ + i]);
          if (d < 0) fail("invalid unicode escape", at);
          cp = cp * 16 + std::uint32_t(d);
        }
        p_ += n;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("escape names no unicode scalar value", at);
        append_utf8(out, cp);
        return;
      }
      default:
        fail("invalid escape sequence", at);
    }
  }

  // A one-line string from its opening quote to its closing one. Only the
  // basic kind (quote '"') knows escapes.
  String line_string(char quote) {
    const bool basic = quote == '"';
    std::size_t start = p_;
    ++p_;
    String str;
    str.style = basic ? StringStyle::Basic : StringStyle::Literal;
    for (;;) {
      if (p_ >= s_.size() || s_[p_] == '\n') fail("unterminated string", start);
      char c = s_[p_];
      if (c == quote) {
        ++p_;
        return str;
      }
      if (basic && c == '\\') {
        escape(str.text);
        continue;
      }
      control_check(p_);
      str.text += c;
      ++p_;
    }
  }

  // The body of a multi-line string after its opening quotes; a line end
  // right after them is not part of the text.
  void skip_first_newline() {
    if (p_ < s_.size() && s_[p_] == '\n') {
      ++p_;
    } else if (p_ + 1 < s_.size() && s_[p_] == '\r' && s_[p_ + 1] == '\n') {
      p_ += 2;
    }
  }

  // At a run of closing quotes: true when it ends the string (up to two of
  // the quotes then still belong to the text).
  bool closing(char quote, std::string& out) {
    std::size_t n = 0;
    while (p_ + n < s_.size() && s_[p_ + n] == quote) ++n;
    if (n < 3) {
      out.append(n, quote);
      p_ += n;
      return false;
    }
    if (n > 5) fail("too many quotes at the end of a multi-line string", p_ + 5);
    out.append(n - 3, quote);
    p_ += n;
    return true;
  }

  // A multi-line string from its opening quotes to its closing ones. Only
  // the basic kind (quote '"') knows escapes and line-ending backslashes.
  String multi_line_string(char quote) {
    const bool basic = quote == '"';
    std::size_t start = p_;
    p_ += 3;
    skip_first_newline();
    String str;
    str.style = basic ? StringStyle::MultiLineBasic : StringStyle::MultiLineLiteral;
    for (;;) {
      if (p_ >= s_.size()) fail("unterminated multi-line string", start);
      char c = s_[p_];
      if (c == quote) {
        if (closing(quote, str.text)) return str;
        continue;
      }
      if (basic && c == '\\') {
        // A backslash at the end of a line joins the next non-blank text.
        std::size_t q = p_ + 1;
        while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\t')) ++q;
        if (q < s_.size() && (s_[q] == '\n' || (s_[q] == '\r' && q + 1 < s_.size() && s_[q + 1] == '\n'))) {
          p_ = q;
          while (p_ < s_.size()) {
            if (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n') {
              ++p_;
            } else if (s_[p_] == '\r' && p_ + 1 < s_.size() && s_[p_ + 1] == '\n') {
              p_ += 2;
            } else {
              break;
            }
          }
          continue;
        }
        escape(str.text);
        continue;
      }
      if (c == '\n') {
        str.text += c;
        ++p_;
        continue;
      }
      if (c == '\r' && p_ + 1 < s_.size() && s_[p_ + 1] == '\n') {
        str.text += "\r\n";
        p_ += 2;
        continue;
      }
      control_check(p_);
      str.text += c;
      ++p_;
    }
  }

  Document& doc_;
  std::string_view s_;
  std::size_t p_ = 0;
  Table* section_ = nullptr;  // the table whose [header] section is being read
  Table* current_ = nullptr;  // where key/value statements go
  std::size_t section_depth_ = 0;  // levels from the root to section_
  std::size_t line_ = 1;      // the line of the last place asked about
  std::deque<std::vector<KeyPart>> key_buffers_;
};

ParseResult Document::parse(std::string text) {
  ParseResult result;
  Document doc;
  doc.text_ = std::move(text);
  const std::string_view all = doc.text_;
  doc.line_starts_.push_back(0);
  for (std::size_t at = all.find('\n'); at != std::string_view::npos; at = all.find('\n', at + 1))
    doc.line_starts_.push_back(at + 1);
  try {
    Parser parser(doc);
    parser.run();
  } catch (const Failure& f) {
    result.error.message = f.message;
    result.error.offset = f.offset;
    result.error.line = doc.line_of(f.offset);
    result.error.column = doc.column_of(f.offset);
    return result;
  }
  result.document = std::move(doc);
  return result;
}

std::optional<std::vector<std::string>> split_dotted_key(std::string_view dotted) {
  Document doc;
  doc.text_ = std::string(dotted);
  doc.line_starts_.push_back(0);
  Parser parser(doc);
  return parser.whole_key();
}

}  // namespace quendral::toml
