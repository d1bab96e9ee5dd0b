#pragma once
// What the program learns of the helper's transcription of recordings: the
// state of the whole queue (the status member "transcripts") and one
// recording's transcript (the reply "transcript"). Every member is written,
// an absent optional one as null.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/helper/json_value.h"
#include "core/helper/json_writer.h"

namespace quendral::helper {

// What the transcription worker is doing now.
struct TranscriptionState {
  enum class Kind : std::uint8_t { idle, working, paused, battery, downloading, pulling, off };
  Kind kind = Kind::idle;
  std::uint64_t received = 0;  // downloading: bytes so far
  std::uint64_t total = 0;     // downloading: bytes in all
  std::string text;            // pulling: the image; off: why it cannot go on
  bool operator==(const TranscriptionState&) const = default;
};

// The written name of the worker's state ("idle" … "off").
std::string_view transcription_state_name(TranscriptionState::Kind kind);

struct TranscriptionCurrent {
  std::filesystem::path path;
  std::uint8_t percent = 0;  // of its sound transcribed, at most 99
  bool operator==(const TranscriptionCurrent&) const = default;
};

struct TranscriptionStatus {
  std::uint64_t waiting = 0;  // not ended, the one being transcribed included
  std::uint64_t done = 0;
  std::uint64_t failed = 0;
  std::optional<TranscriptionCurrent> current;
  std::optional<std::uint64_t> left;  // seconds of work, estimated
  std::optional<double> rate;         // seconds of work per second of sound
  TranscriptionState state;
  bool operator==(const TranscriptionStatus&) const = default;
};

struct Transcript {
  std::string text;  // all of it, the part so far, or why it failed
  bool finished = false;
  bool failed = false;
  std::uint64_t done = 0;               // seconds transcribed so far
  std::optional<std::uint64_t> length;  // seconds; none while not known
  std::optional<std::uint64_t> place;   // in the queue: 1 next; 0 once begun; none once ended
  bool operator==(const Transcript&) const = default;
};

// Values (the caller writes the member name): null for none, else the object.
Result<void> write_transcription_status(JsonWriter& w, const std::optional<TranscriptionStatus>& status);
void write_transcription_state(JsonWriter& w, const TranscriptionState& state);
void write_transcript(JsonWriter& w, const std::optional<Transcript>& transcript);

Result<std::optional<TranscriptionStatus>> read_transcription_status(const JsonValue& v);
Result<TranscriptionState> read_transcription_state(const JsonValue& v);
Result<std::optional<Transcript>> read_transcript(const JsonValue& v);

}  // namespace quendral::helper
