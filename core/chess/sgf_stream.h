#pragma once
// Smart Game Format events taken straight from a decoded games stream (plain,
// gzip or Zstandard), so that a collection is cut into game trees as it is
// read. The events and limits are those of `next_sgf_event`.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/chess/record_files.h"
#include "core/games/sgf_events.h"

namespace quendral::chess {

// The next event of the stream. `position` is the stream's byte position
// as the caller counts it (0 where it started reading); the event's offset
// is on that scale and `position` moves past what was taken. The end of
// the stream is an event of kind End; a failed read is the error.
Result<SgfEvent> next_sgf_stream_event(GameTextStream& stream, std::uint64_t& position, bool keep_values);
// The same into `event`, whose buffers are reused.
Status next_sgf_stream_event(GameTextStream& stream, std::uint64_t& position, bool keep_values, SgfEvent& event);

// The tokenizer's cursor over a stream's own buffer: the bytes it used are
// handed back to the stream as each piece is used up, and at `finish`.
class SgfStreamCursor {
 public:
  SgfStreamCursor(GameTextStream& stream, std::uint64_t position) : stream_(stream), base_(position) {}
  SgfStreamCursor(SgfStreamCursor&&) = default;

  std::optional<unsigned char> peek() {
    if (pos_ < piece_.size()) return static_cast<unsigned char>(piece_[pos_]);
    return next_piece() ? std::optional<unsigned char>(static_cast<unsigned char>(piece_[pos_])) : std::nullopt;
  }
  void advance() { ++pos_; }
  bool skip_value();
  std::uint64_t offset() const { return base_ + pos_; }
  bool failed() const { return error_.has_value(); }
  const std::optional<Error>& error() const { return error_; }

  // Hands the used bytes back; the position after them.
  std::uint64_t finish();

  // The unread bytes of the stream's buffer, reading more when none are
  // left (empty at the end or after a failed read); they count as used.
  std::string_view take_buffered();

 private:
  bool next_piece();

  GameTextStream& stream_;
  std::string_view piece_;
  std::uint64_t base_;  // the position of the piece's first byte
  std::size_t pos_ = 0;
  std::optional<Error> error_;
  bool ended_ = false;
};

// A games file's decoded stream as a source of SGF events, its offsets
// counted from the start of the text. It owns the stream, so its cursor
// keeps its place in the stream's buffer from one event to the next.
class SgfStreamEvents final : public SgfEventSource {
 public:
  SgfStreamEvents(GameTextStream stream, std::unique_ptr<std::atomic<std::uint64_t>> bytes_read);
  void next(bool keep_values, SgfEvent& event) override;
  std::string_view take_buffered() override { return cursor_.take_buffered(); }
  std::optional<Error> read_error() const override { return cursor_.error(); }

 private:
  std::unique_ptr<std::atomic<std::uint64_t>> bytes_read_;  // the stream counts into it
  std::unique_ptr<GameTextStream> stream_;
  SgfStreamCursor cursor_;
};

// An SGF file, plain, gzip or Zstandard, opened as a source of events.
Result<SgfStreamEvents> open_sgf_file(const std::string& path);

}  // namespace quendral::chess
