#pragma once
// One run of whisper-cli over one piece of sound, and what it prints turned
// into transcript lines ("[1:15] Hello there."). Installed, it reads the WAV
// the worker cut (or the recording itself, without ffmpeg); in its image, a
// small script cuts the piece inside the container, prints its size and
// then runs whisper-cli. A pause, the battery or 1,800 seconds stop the run.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/pictures/transcribe_engine.h"

namespace quendral {

struct WhisperPiece {
  std::filesystem::path model;      // the model file on the host
  std::filesystem::path input;      // the cut a.wav, or the recording
  std::uint64_t start = 0;          // where the piece starts in the recording, seconds
  bool cut = true;                  // the container cuts 600 s; else the rest
  std::filesystem::path work_dir;   // the piece's own folder
};

// The script the container runs: cut, print "quendral-wav <bytes>", skip
// less than a second of sound, transcribe.
extern const char* const kWhisperContainerScript;

// The output of a run that ended well, or none when it was interrupted; an
// error for a run that failed ("whisper.too_long" after 1,800 seconds).
Result<std::optional<std::string>> run_whisper(const WhisperEngine& engine, const WhisperPiece& piece,
                                               const std::atomic<bool>& paused);

// The last line of an error output that is not blank, trimmed.
std::string last_error_line(std::string_view bytes);

// Seconds of sound the container's marker line reports; none without one.
std::optional<std::uint64_t> wav_marker_seconds(std::string_view output);

struct TranscriptLine {
  std::uint64_t seconds = 0;  // in the recording
  std::string text;
};

// The next segment line of `output` from `at` (which moves past it); none
// when no line is left. Lines that are not segments are passed over.
std::optional<TranscriptLine> next_transcript_line(std::string_view output, std::size_t& at, std::uint64_t start);

// "[m:ss] text", or "[h:mm:ss] text" from an hour on.
std::string format_transcript_line(const TranscriptLine& line);

// Every segment of whisper-cli's output, its time moved on by `start`,
// one line each, joined by "\n".
std::string transcript_from_output(std::string_view output, std::uint64_t start);

}  // namespace quendral
