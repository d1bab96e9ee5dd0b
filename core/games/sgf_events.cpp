#include "core/games/sgf_events.h"

#include "core/base/utf8.h"
#include "core/text/encoding_label.h"
#include "core/text/stream_decoder.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::size_t kReadPiece = 65536;
constexpr std::size_t kIdentifierLimit = 8;
constexpr std::size_t kTextLimit = 65536;

bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool GameTextReader::fill() {
  if (done_) return false;
  if (in_memory_) {
    if (buffer_.empty() && base_ == 0 && !text_.empty()) {
      buffer_.assign(text_);
      return true;
    }
    done_ = true;
    return false;
  }
  base_ += buffer_.size();
  buffer_.resize(kReadPiece);
  const std::size_t got = read_file_at(*file_, base_, buffer_.data(), kReadPiece);
  buffer_.resize(got);
  pos_ = 0;
  if (base_ + got > limit_) {
    failed_ = true;
    done_ = true;
    buffer_.clear();
    return false;
  }
  if (got == 0) {
    done_ = true;
    return false;
  }
  return true;
}

std::optional<unsigned char> GameTextReader::peek_after_fill() {
  if (pos_ >= buffer_.size() && !fill()) return std::nullopt;
  return static_cast<unsigned char>(buffer_[pos_]);
}

bool GameTextReader::skip_value() {
  bool escaped = false;
  for (;;) {
    if (pos_ >= buffer_.size() && !fill()) return false;
    const char* data = buffer_.data();
    const std::size_t end = buffer_.size();
    for (std::size_t i = pos_; i < end; ++i) {
      if (escaped) {
        escaped = false;
      } else if (data[i] == '\\') {
        escaped = true;
      } else if (data[i] == ']') {
        pos_ = i + 1;
        return true;
      }
    }
    pos_ = end;
  }
}

std::optional<GameTextReader> open_game_text_file(const std::string& path, std::uint64_t read_limit) {
  auto file = open_regular_file(path);
  if (!file) return std::nullopt;
  return GameTextReader(std::move(*file), read_limit);
}

SgfEvent next_sgf_event(GameTextReader& reader, bool keep_values) {
  SgfEvent event;
  next_sgf_event(reader, keep_values, event);
  return event;
}

void next_sgf_event(GameTextReader& reader, bool keep_values, SgfEvent& event) {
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
    if (!is_upper(*c)) {
      // Junk up to the next event or identifier.
      do {
        reader.advance();
        c = reader.peek();
      } while (c && *c != '(' && *c != ')' && *c != ';' && !is_upper(*c));
      continue;
    }
    event.identifier.clear();
    while (c && (is_upper(*c) || is_lower(*c))) {
      if (is_upper(*c) && event.identifier.size() < kIdentifierLimit) event.identifier.push_back(static_cast<char>(*c));
      reader.advance();
      c = reader.peek();
    }
    event.values.clear();
    std::size_t count = 0;
    std::size_t kept_total = 0;
    for (;;) {
      while (c && is_blank(*c)) {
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

std::string sgf_property_text(std::string_view raw, std::string_view charset, bool simple) {
  std::string bytes;
  for (std::size_t i = 0; i < raw.size() && bytes.size() < kTextLimit; ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      bytes.push_back(raw[i]);
      continue;
    }
    const char next = raw[++i];
    if (next == '\n' || next == '\r') {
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
