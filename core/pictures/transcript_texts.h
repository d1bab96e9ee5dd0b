#pragma once
// The small texts of transcription the program shows: a length of sound in
// words, the choices of the whisper model for Settings, and the lines a
// recording's transcript (or how far it has got) shows in the viewer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"

namespace quendral {

// "59 s", "2 min" (minutes rounded up), "1 h 1 min".
Message format_duration_words(std::uint64_t seconds);

struct WhisperModelChoice {
  std::string value;  // written to `whisper_model`; empty: chosen for this machine
  Message label;
};

// The automatic choice naming the model it takes, then each model with its
// download size, the recommended one marked and, with a known speed, the
// ones slow here.
std::vector<WhisperModelChoice> whisper_model_choices(std::optional<double> speed);

// What a recording's transcript says: why it failed, all of it, or how far
// it has got and the text so far; a line feed ends it.
struct TranscriptView {
  std::string text;
  bool finished = false;
  bool failed = false;
  std::uint64_t done = 0;
};
Message transcript_peek_message(const TranscriptView& transcript);

}  // namespace quendral
