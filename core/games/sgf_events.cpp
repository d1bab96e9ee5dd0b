/*
 * Walks a text held in memory for the tokenizer and turns the raw values it yields into readable
 * text; next, skip_value and take_buffered share one position, so bytes consumed by one are gone
 * for the others.
 */
#include "core/games/sgf_events.h"

#include <algorithm>

#include "core/base/utf8.h"
#include "core/games/sgf_tokenizer.h"
#include "core/text/encoding_label.h"
#include "core/text/stream_decoder.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::size_t kTextLimit = 65536;

}  // namespace

bool SgfText::skip_value() {
  bool escaped = false;
  // advance() moves without a bound and substr throws past the end, hence the clamp. The cursor
  // must stand just after the "[", since the scan starts unescaped.
  if (const auto end = sgf_value_end(text_.substr(std::min(pos_, text_.size())), escaped)) {
    pos_ += *end;
    return true;
  }
  pos_ = text_.size();
  return false;
}

void SgfText::next(bool keep_values, SgfEvent& event) { read_sgf_event(*this, keep_values, event); }

std::string_view SgfText::take_buffered() {
  const std::string_view rest = text_.substr(std::min(pos_, text_.size()));
  pos_ = text_.size();
  return rest;
}

SgfEvent next_sgf_event(SgfEventSource& source, bool keep_values) {
  SgfEvent event;
  source.next(keep_values, event);
  return event;
}

std::string sgf_property_text(std::string_view raw, std::string_view charset, bool simple) {
  std::string bytes;
  for (std::size_t i = 0; i < raw.size() && bytes.size() < kTextLimit; ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      bytes.push_back(raw[i]);
      continue;
    }
    const char next = raw[++i];
    if (next == '\n' || next == '\r') {
      // A two-byte line break counts as one: after a backslash, CR LF vanishes whole, while of LF
      // LF only the first goes and the second stays in the text.
      if (i + 1 < raw.size() && (raw[i + 1] == '\n' || raw[i + 1] == '\r') && raw[i + 1] != next) ++i;
      continue;
    }
    bytes.push_back(next);
  }
  std::string text;
  if (is_valid_utf8(bytes)) {
    text = std::move(bytes);
  } else {
    const auto encoding = encoding_for_label(trim_white_space(charset));
    text = decode_bytes(encoding ? *encoding : windows1252_encoding(), bytes, false);
  }
  if (!simple) return std::string(trim_white_space(text));
  std::string joined;
  for (const std::string_view word : split_at_white_space(text)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(word);
  }
  return joined;
}

}  // namespace quendral
