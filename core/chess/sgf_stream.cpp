/*
 * Feeds the SGF tokenizer from the stream's own buffer, piece by piece, without first gathering
 * the text. The cursor holds a view into that buffer, so the used bytes must be given back before
 * the next piece is asked for, and offsets are the piece's base plus the place in it.
 */
#include "core/chess/sgf_stream.h"

#include <optional>
#include <string_view>

#include "core/chess/record_files.h"
#include "core/games/sgf_tokenizer.h"

namespace quendral::chess {

bool SgfStreamCursor::skip_value() {
  // Lives across pieces, so a backslash ending one piece still escapes the first byte of the next.
  bool escaped = false;
  for (;;) {
    if (pos_ >= piece_.size() && !next_piece()) return false;
    if (const auto end = sgf_value_end(piece_.substr(pos_), escaped)) {
      pos_ += *end;
      return true;
    }
    pos_ = piece_.size();
  }
}

std::uint64_t SgfStreamCursor::finish() {
  stream_.consume(pos_);
  base_ += pos_;
  pos_ = 0;
  piece_ = {};
  return base_;
}

std::string_view SgfStreamCursor::take_buffered() {
  if (pos_ >= piece_.size() && !next_piece()) return {};
  const std::string_view rest = piece_.substr(pos_);
  pos_ = piece_.size();
  return rest;
}

bool SgfStreamCursor::next_piece() {
  if (error_ || ended_) return false;
  // Must come before `buffered()`: it consumes the old piece, which would otherwise be offered
  // again.
  finish();
  auto piece = stream_.buffered();
  if (!piece) {
    error_ = std::move(piece).error();
    return false;
  }
  piece_ = *piece;
  ended_ = piece_.empty();
  return !ended_;
}

Result<SgfEvent> next_sgf_stream_event(GameTextStream& stream, std::uint64_t& position, bool keep_values) {
  SgfEvent event;
  if (auto read = next_sgf_stream_event(stream, position, keep_values, event); !read) return std::move(read).error();
  return event;
}

Status next_sgf_stream_event(GameTextStream& stream, std::uint64_t& position, bool keep_values, SgfEvent& event) {
  SgfStreamCursor cursor(stream, position);
  read_sgf_event(cursor, keep_values, event);
  // Set ahead of the error check, so the caller's position covers the used bytes even after a
  // failed read.
  position = cursor.finish();
  if (cursor.error()) return *cursor.error();
  return {};
}

// The stream and its counter live on the heap so that their addresses, held by the cursor and the
// stream, survive a move of this object.
SgfStreamEvents::SgfStreamEvents(GameTextStream stream, std::unique_ptr<std::atomic<std::uint64_t>> bytes_read)
    : bytes_read_(std::move(bytes_read)),
      stream_(std::make_unique<GameTextStream>(std::move(stream))),
      cursor_(*stream_, 0) {}

void SgfStreamEvents::next(bool keep_values, SgfEvent& event) { read_sgf_event(cursor_, keep_values, event); }

Result<SgfStreamEvents> open_sgf_file(const std::string& path) {
  // The decoded text is not capped here: the list stops at its cap on
  // games, or when the view cancels it.
  auto bytes_read = std::make_unique<std::atomic<std::uint64_t>>(0);
  auto stream = open_game_text_file(path, *bytes_read, UINT64_MAX);
  if (!stream) return std::move(stream).error();
  return SgfStreamEvents(std::move(*stream), std::move(bytes_read));
}

}  // namespace quendral::chess
