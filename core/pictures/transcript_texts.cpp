/*
 * Builds the messages about transcription from plain values; nothing is stored or changed. The
 * model list relies on whisper_model_for_speed for its recommendation, so Settings names the model
 * the automatic choice would take.
 */
#include "core/pictures/transcript_texts.h"

#include "core/base/clock_text.h"
#include "core/models/whisper_models.h"
#include "core/pictures/transcribe_engine.h"

namespace quendral {

Message format_duration_words(std::uint64_t s) {
  // Minutes round up below an hour, so 61 seconds are 2 min and 3599 are 60 min; from an hour on
  // they round down, so 3719 are 1 h 1 min.
  if (s < 60) return Message("whisper.seconds", {{"s", std::to_string(s)}});
  if (s < 3600) return Message("whisper.minutes", {{"m", std::to_string((s + 59) / 60)}});
  return Message("whisper.hours", {{"h", std::to_string(s / 3600)}, {"m", std::to_string(s % 3600 / 60)}});
}

std::vector<WhisperModelChoice> whisper_model_choices(std::optional<double> speed) {
  const WhisperModel& recommended = whisper_model_for_speed(std::string(), speed);
  std::vector<WhisperModelChoice> rows;
  rows.push_back({std::string(), Message("whisper.model_auto", {{"model", std::string(recommended.display_name)}})});
  for (const WhisperModel& m : whisper_models()) {
    Message label("whisper.model_row",
                  {{"model", std::string(m.display_name)}, message_arg("size", size_message(m.file.size))});
    // Compared by address: the recommended model must be the very element of the list walked here,
    // not a copy.
    if (&m == &recommended)
      label = Message("whisper.model_marked", {message_arg("row", std::move(label)), message_arg("mark", Message("whisper.recommended"))});
    else if (speed && *speed * 1.28 * m.cost > 0.5)
      label = Message("whisper.model_marked", {message_arg("row", std::move(label)), message_arg("mark", Message("whisper.slow_here"))});
    rows.push_back({std::string(m.id), std::move(label)});
  }
  return rows;
}

Message transcript_peek_message(const TranscriptView& t) {
  // Failure is tested first and wins even when `finished` is set too.
  if (t.failed) return Message("whisper.peek_failed", {message_arg("line", Message("whisper.failed", {{"why", t.text}}))});
  if (t.finished) return Message("whisper.peek_text", {{"text", t.text}});
  return Message("whisper.peek_so_far",
                 {message_arg("line", Message("whisper.so_far", {{"time", clock_text(t.done)}})), {"text", t.text}});
}

}  // namespace quendral
