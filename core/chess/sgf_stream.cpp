#include "core/chess/sgf_stream.h"

#include <optional>
#include <string_view>

#include "core/chess/record_files.h"
#include "core/games/sgf_tokenizer.h"

namespace quendral::chess {
namespace {

// The tokenizer's cursor over the stream's own buffer: bytes are handed
// back to the stream as each piece is used up, so nothing is lost between
// one event and the next.
class StreamCursor {
 public:
  StreamCursor(GameTextStream& stream, std::uint64_t position) : stream_(stream), base_(position) {}
  StreamCursor(const StreamCursor&) = delete;
  StreamCursor& operator=(const StreamCursor&) = delete;

  std::optional<unsigned char> peek() {
    if (pos_ < piece_.size()) return static_cast<unsigned char>(piece_[pos_]);
    return next_piece() ? std::optional<unsigned char>(static_cast<unsigned char>(piece_[pos_])) : std::nullopt;
  }
  void advance() { ++pos_; }
  bool skip_value() {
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
  std::uint64_t offset() const { return base_ + pos_; }
  bool failed() const { return error_.has_value(); }

  // Hands the used bytes back; the position after them.
  std::uint64_t finish() {
    stream_.consume(pos_);
    base_ += pos_;
    pos_ = 0;
    piece_ = {};
    return base_;
  }
  std::optional<Error>& error() { return error_; }

 private:
  bool next_piece() {
    if (error_ || ended_) return false;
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

  GameTextStream& stream_;
  std::string_view piece_;
  std::uint64_t base_;
  std::size_t pos_ = 0;
  std::optional<Error> error_;
  bool ended_ = false;
};

}  // namespace

Result<SgfEvent> next_sgf_stream_event(GameTextStream& stream, std::uint64_t& position, bool keep_values) {
  StreamCursor cursor(stream, position);
  SgfEvent event;
  read_sgf_event(cursor, keep_values, event);
  position = cursor.finish();
  if (cursor.error()) return std::move(*cursor.error());
  return event;
}

}  // namespace quendral::chess
