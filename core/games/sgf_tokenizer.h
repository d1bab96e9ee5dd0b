#pragma once
// The one tokenizer of the Smart Game Format, over any cursor that offers
// peek(), advance(), skip_value(), offset() and failed(): a text in memory
// or a decoded games stream.

#include <optional>
#include <string_view>

#include "core/games/sgf_events.h"

namespace quendral {

inline constexpr std::size_t SGF_IDENTIFIER_LIMIT = 8;

inline bool sgf_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool sgf_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool sgf_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Looks through `piece` for the "]" that closes a value (a backslash
// escapes the byte after it; `escaped` carries that over from one piece to
// the next): the index just past it, or none when the piece ends first.
inline std::optional<std::size_t> sgf_value_end(std::string_view piece, bool& escaped) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (escaped) {
      escaped = false;
    } else if (piece[i] == '\\') {
      escaped = true;
    } else if (piece[i] == ']') {
      return i + 1;
    }
  }
  return std::nullopt;
}

template <class Cursor>
void read_sgf_event(Cursor& reader, bool keep_values, SgfEvent& event) {
  for (;;) {
    auto c = reader.peek();
    if (!c) {
      event.kind = reader.failed() ? SgfEventKind::ReadError : SgfEventKind::End;
      event.offset = reader.offset();
      return;
    }
    event.offset = reader.offset();
    if (*c == '(' || *c == ')' || *c == ';') {
      reader.advance();
      event.kind = *c == '(' ? SgfEventKind::Open : *c == ')' ? SgfEventKind::Close : SgfEventKind::Node;
      return;
    }
    if (!sgf_upper(*c)) {
      // Junk up to the next event or identifier.
      do {
        reader.advance();
        c = reader.peek();
      } while (c && *c != '(' && *c != ')' && *c != ';' && !sgf_upper(*c));
      continue;
    }
    event.identifier.clear();
    while (c && (sgf_upper(*c) || sgf_lower(*c))) {
      if (sgf_upper(*c) && event.identifier.size() < SGF_IDENTIFIER_LIMIT) event.identifier.push_back(static_cast<char>(*c));
      reader.advance();
      c = reader.peek();
    }
    event.values.clear();
    std::size_t count = 0;
    std::size_t kept_total = 0;
    for (;;) {
      while (c && sgf_blank(*c)) {
        reader.advance();
        c = reader.peek();
      }
      if (!c || *c != '[') break;
      reader.advance();
      std::string value;
      const bool keep = keep_values && count < SGF_VALUE_COUNT_LIMIT;
      bool escaped = false;
      if (!keep) {
        reader.skip_value();
        if (count < SGF_VALUE_COUNT_LIMIT) event.values.emplace_back();
        ++count;
        c = reader.peek();
        continue;
      }
      for (c = reader.peek(); c; c = reader.peek()) {
        reader.advance();
        if (!escaped && *c == ']') break;
        escaped = !escaped && *c == '\\';
        if (keep && value.size() < SGF_VALUE_LIMIT && kept_total < SGF_PROPERTY_BYTES_LIMIT) {
          value.push_back(static_cast<char>(*c));
          ++kept_total;
        }
      }
      if (count < SGF_VALUE_COUNT_LIMIT) event.values.push_back(std::move(value));
      ++count;
      c = reader.peek();
    }
    if (count > 0) {
      event.kind = SgfEventKind::Property;
      return;
    }
    if (reader.failed()) {
      event.kind = SgfEventKind::ReadError;
      return;
    }
  }
}

}  // namespace quendral
