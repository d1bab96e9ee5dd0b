#pragma once
// The one output of every document reader. A sink collects a document's
// text; with a consumer attached (the indexer) complete lines leave it in
// pieces once 64 KiB are held, so a large document is never held whole.
// A reader with a time budget sets `deadline`; time spent in the consumer is
// added to it, so a slow consumer never makes a reader run out of time.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// Held text at which complete lines go to the consumer.
inline constexpr std::size_t SINK_CHUNK = 65536;
// The most text a capped append lets a sink hold unless it is given a
// cap of its own (the text a document keeps in the index).
inline constexpr std::size_t DOCUMENT_TEXT_CAP = 4194304;

struct TextSink {
  std::string text;
  // The readers stop once the text reaches this many bytes; a view that
  // shows a document whole raises it.
  std::size_t cap = DOCUMENT_TEXT_CAP;
  // Set when a reader left text out: a piece cut at the cap, or a part of
  // the document beyond what the reader takes of it.
  bool cut = false;
  std::chrono::steady_clock::duration consumer_time{};
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::function<void(std::string_view)> consumer;
  std::optional<char32_t> last_char;
  bool over_time = false;
};

// Appends `piece`; with a consumer, once at least SINK_CHUNK bytes are held,
// everything up to the last line break of `piece` is handed over.
void text_sink_push(TextSink& sink, std::string_view piece);
// Appends `piece`, which holds no line break: nothing is handed over (a
// consumer only gets complete lines), so only the text grows.
void text_sink_push_unbroken(TextSink& sink, std::string_view piece);
// Appends as much of `piece` as keeps the held text within the sink's cap,
// cut back to a character boundary (and the sink marked cut).
void text_sink_push_capped(TextSink& sink, std::string_view piece);
// The bytes the sink may still take under its cap.
std::size_t text_sink_room(const TextSink& sink);
// Whether the reader left text out: marked so, or stopped past the cap
// (the readers let a line break, or one byte, pass it to tell a full sink
// from one that is just at it).
bool text_sink_was_cut(const TextSink& sink);
// Ends a line: "\n" unless nothing was appended yet or the last character
// already is one.
void text_sink_end_line(TextSink& sink);
// True when the sink has a deadline and now >= deadline + consumer time.
bool text_sink_past_deadline(const TextSink& sink);
// Hands what is left to the consumer (once, even when empty); the sink's
// text is then the extraction's result (empty when a consumer took it).
void text_sink_finish(TextSink& sink);

}  // namespace quendral
