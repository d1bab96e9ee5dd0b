/*
 * Gathers text in a sink and, when a consumer is attached, moves complete lines out to it. A push
 * appends first and decides about handing over afterwards; `last_char` is kept apart from the
 * text, so line ends are still known once the buffer has been emptied. text_sink_finish must come
 * last, as it delivers the unfinished line.
 */
#include "core/extract/text_sink.h"

#include "core/base/utf8.h"
#include "core/text/utf8_cut.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;

// The last character of non-empty valid UTF-8 text.
char32_t last_char_of(std::string_view text) {
  const auto last = static_cast<unsigned char>(text.back());
  if (last < 0x80) return last;  // nearly always: no decoding
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const std::u32string points = to_code_points(text.substr(start));
  return points.empty() ? U'\uFFFD' : points.back();
}

// The time the consumer takes is added up here and later extends the deadline. The bytes are
// erased only after the call, because the view given to the consumer points into them.
void hand_over(TextSink& sink, std::size_t length) {
  const Clock::time_point before = Clock::now();
  sink.consumer(std::string_view(sink.text).substr(0, length));
  const Clock::time_point after = Clock::now();
  if (after > before) sink.consumer_time += after - before;
  sink.text.erase(0, length);
}

}  // namespace

void text_sink_push(TextSink& sink, std::string_view piece) {
  if (piece.empty()) return;
  sink.text.append(piece);
  sink.last_char = last_char_of(piece);
  if (sink.text.size() < SINK_CHUNK || !sink.consumer) return;
  const std::size_t in_piece = piece.rfind('\n');
  if (in_piece == std::string_view::npos) return;
  // With 65,530 bytes held, the 10-byte piece "abc\ndefghi" makes 65,540; `in_piece` is 3, so
  // `end` is 65,540 - 10 + 3 + 1 = 65,534 and "defghi" stays.
  const std::size_t end = sink.text.size() - piece.size() + in_piece + 1;
  hand_over(sink, end);
}

void text_sink_push_unbroken(TextSink& sink, std::string_view piece) {
  if (piece.empty()) return;
  sink.text.append(piece);
  sink.last_char = last_char_of(piece);
}

void text_sink_push_capped(TextSink& sink, std::string_view piece) {
  const std::size_t room = text_sink_room(sink);
  if (piece.size() <= room) {
    text_sink_push(sink, piece);
    return;
  }
  sink.cut = true;
  text_sink_push(sink, piece.substr(0, utf8_cut(piece, room)));
}

std::size_t text_sink_room(const TextSink& sink) {
  // Uncapped pushes can take the text past the cap, where the unsigned subtraction would wrap.
  return sink.text.size() >= sink.cap ? 0 : sink.cap - sink.text.size();
}

bool text_sink_was_cut(const TextSink& sink) { return sink.cut || sink.text.size() > sink.cap; }

void text_sink_end_line(TextSink& sink) {
  if (!sink.last_char || *sink.last_char == U'\n') return;
  text_sink_push(sink, "\n");
}

bool text_sink_past_deadline(const TextSink& sink) {
  if (!sink.deadline) return false;
  return Clock::now() >= *sink.deadline + sink.consumer_time;
}

void text_sink_finish(TextSink& sink) {
  if (!sink.consumer) return;
  hand_over(sink, sink.text.size());
}

}  // namespace quendral
