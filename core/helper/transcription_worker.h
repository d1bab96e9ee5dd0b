#pragma once
// The search helper's transcription worker: it takes the recordings queued
// in the store one at a time, cuts each into ten-minute pieces of 16 kHz
// mono WAV, has whisper-cli write down each piece, appends the lines to the
// recording's row and, once the recording is done, stores the transcript as
// the file's text for Find. The store is locked only for its statements,
// never while ffmpeg or whisper-cli runs; a paused, battery-stopped or
// interrupted piece writes nothing, and the recording goes on from the same
// second. Nothing (engine, model, image) is prepared while the queue is
// empty.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/config/preview_config.h"
#include "core/config/search_config.h"
#include "core/helper/transcription.h"
#include "core/pictures/transcribe_engine.h"

namespace quendral {

struct SearchStore;
class Error;

namespace helper {

struct TranscriptionSettings {
  SearchConfig search;
  PreviewConfig preview;
};

// The process-wide state the status reports.
void set_transcription_state(TranscriptionState state);
TranscriptionState transcription_state();
std::optional<TranscriptionCurrent> current_transcription();

// Fills the once-only cell with the first worker's settings; later calls
// keep it. None until a worker has started.
void set_worker_config(const TranscriptionSettings& settings);
std::optional<TranscriptionSettings> worker_config();

// The queue's counts, the sound left and its estimate, the stored rate and
// the worker's state; none when no worker started in this process.
std::optional<TranscriptionStatus> transcript_counts(SearchStore& store);

// A piece being cut by ffmpeg (the worker's own).
struct PieceCut;

// What one turn of the worker did.
enum class TranscriptionTurn { idle, paused, battery, off, worked };

class TranscriptionWorker {
 public:
  using ErrorText = std::function<std::string(const Error&)>;
  TranscriptionWorker(std::shared_ptr<SearchStore> store, ErrorText error_text);
  TranscriptionWorker(TranscriptionWorker&&) noexcept;
  TranscriptionWorker& operator=(TranscriptionWorker&&) noexcept;
  ~TranscriptionWorker();

  // One turn: the next recording's next piece, or why there is none. With
  // ffmpeg, the piece after it is cut while whisper-cli writes this one
  // down; the next turn takes that cut when it is its piece, and a cut
  // nobody takes (a pause, a failure, a changed recording) is stopped.
  TranscriptionTurn turn();

 private:
  struct Prepared {
    WhisperEngine engine;
    std::filesystem::path model;
  };
  Result<Prepared> prepare();

  std::shared_ptr<SearchStore> store_;
  ErrorText error_text_;
  std::optional<Prepared> prepared_;
  std::unique_ptr<PieceCut> next_cut_;
};

// The thread body: ends at once when transcription or search inside files
// is off; otherwise fills the settings cell and turns for the process's
// life, waiting 2 s while idle, paused or on battery and 300 s after a
// failed set-up.
void transcription_worker(std::shared_ptr<SearchStore> store, TranscriptionSettings settings,
                          TranscriptionWorker::ErrorText error_text);

}  // namespace helper
}  // namespace quendral
