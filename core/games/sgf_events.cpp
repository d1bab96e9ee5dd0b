#include "core/games/sgf_events.h"

#include "core/base/utf8.h"
#include "core/games/sgf_tokenizer.h"
#include "core/text/encoding_label.h"
#include "core/text/stream_decoder.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::size_t kReadPiece = 65536;
constexpr std::size_t kTextLimit = 65536;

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
    if (const auto end = sgf_value_end(std::string_view(buffer_).substr(pos_), escaped)) {
      pos_ += *end;
      return true;
    }
    pos_ = buffer_.size();
  }
}

std::string_view GameTextReader::take_buffered() {
  if (pos_ >= buffer_.size() && !fill()) return {};
  const std::string_view rest = std::string_view(buffer_).substr(pos_);
  pos_ = buffer_.size();
  return rest;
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
  read_sgf_event(reader, keep_values, event);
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
