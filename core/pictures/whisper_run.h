#pragma once
// One run of whisper-cli over one piece of sound. Installed, it reads the WAV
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
#include "core/pictures/transcript_lines.h"

namespace quendral {

struct WhisperPiece {
  std::filesystem::path model;      // the model file on the host
  std::filesystem::path input;      // the cut a.wav, or the recording
  std::uint64_t start = 0;          // where the piece starts in the recording, seconds
  bool cut = true;                  // the container cuts 600 s; else the rest
  std::filesystem::path work_dir;   // the folder of the piece the worker cut; empty when it cut none
};

// The script the container runs: cut, print "quendral-wav <bytes>", skip
// less than a second of sound, transcribe.
extern const char* const kWhisperContainerScript;

// The output of a run that ended well, or none when it was interrupted; an
// error for a run that failed ("whisper.too_long" after 1,800 seconds).
Result<std::optional<std::string>> run_whisper(const WhisperEngine& engine, const WhisperPiece& piece,
                                               const std::atomic<bool>& paused);

}  // namespace quendral
