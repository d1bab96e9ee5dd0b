/*
 * Works through the transcripts table one piece at a time: transcription_worker calls
 * TranscriptionWorker::turn in a loop, and a turn moves at most one recording forward by one
 * piece. A turn picks a row, checks pause and battery, sets up the engine if that is not yet done,
 * has transcribe_piece produce the text, and reads the row again under the store lock before
 * writing to it. Progress lives in the row (done, text, and finished as 0 waiting, 1 done, 2
 * failed), so work goes on from the last stored piece. State, current recording and settings are
 * process-wide cells, each behind its own mutex, which transcript_counts joins with the table's
 * counts.
 */
#include "core/helper/transcription_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/base/utf8.h"
#include "core/extract/normalised_text.h"
#include "core/fs/file_kinds.h"
#include "core/helper/dispatch.h"
#include "core/indexer/stored_text.h"
#include "core/models/whisper_models.h"
#include "core/pictures/recordings.h"
#include "core/pictures/whisper_run.h"
#include "core/places/archive_suffixes.h"
#include "core/platform/child_process.h"
#include "core/platform/helper_log.h"
#include "core/platform/host_command.h"
#include "core/platform/platform_facts.h"
#include "core/platform/regular_file.h"
#include "core/platform/state_file.h"
#include "core/store/search_store.h"
#include "core/tools/container_images.h"

namespace quendral::helper {

namespace {

namespace fs = std::filesystem;

// Step by which `done` advances: a recording of 1500 s is cut at 0, 600 and 1200.
constexpr std::uint64_t kPieceSeconds = 600;
// Given to ffmpeg as the duration when a recording is not cut: 100 hours, which stands for all
// that remains.
constexpr std::uint64_t kWholeSeconds = 360000;
constexpr std::uint64_t kCutDeadlineSeconds = 600;
constexpr std::size_t kCutOutputCap = 65536;
// One second of sound as wav_seconds counts it: 44 bytes of header and 32000 bytes of samples.
constexpr std::uint64_t kShortestWav = 32044;
// Runs over less sound than this leave the stored rate alone, since start-up time would weigh too
// much in them.
constexpr std::uint64_t kRateFloorSeconds = 30;
constexpr std::size_t kLargestText = 4194304;
constexpr auto kIdleWait = std::chrono::seconds(2);
// 150 waits of 2 s make the 300 s between attempts at a failed set-up.
constexpr int kSetupFailureWaits = 150;
constexpr auto kPullPoll = std::chrono::milliseconds(500);

std::mutex& state_lock() {
  static std::mutex lock;
  return lock;
}
// Hands out a reference, so state_lock must be held for as long as it is used; shared_current and
// config_cell have the same rule with their own locks.
TranscriptionState& shared_state() {
  static TranscriptionState state;
  return state;
}
std::mutex& current_lock() {
  static std::mutex lock;
  return lock;
}
std::optional<TranscriptionCurrent>& shared_current() {
  static std::optional<TranscriptionCurrent> current;
  return current;
}
std::mutex& config_lock() {
  static std::mutex lock;
  return lock;
}
std::optional<TranscriptionSettings>& config_cell() {
  static std::optional<TranscriptionSettings> cell;
  return cell;
}

void set_current(std::optional<TranscriptionCurrent> current) {
  std::lock_guard hold(current_lock());
  shared_current() = std::move(current);
}

TranscriptionState state_of(TranscriptionState::Kind kind, std::string text = {}) {
  TranscriptionState s;
  s.kind = kind;
  s.text = std::move(text);
  return s;
}

// Whole percent, held at 99 so that an unfinished recording does not show as complete: 600 of 1500
// s gives 40. An unknown length gives 0, and a length of 0 is divided as 1.
std::uint8_t percent_of(std::uint64_t done, std::optional<std::uint64_t> length) {
  if (!length) return 0;
  const std::uint64_t p = done * 100 / std::max<std::uint64_t>(*length, 1);
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(p, 99));
}

// Tells whether a file is still the one that was queued: turn compares both values with those in
// the row.
struct FileMark {
  std::int64_t size = 0;
  std::int64_t modified = 0;
};

// Size and modification time, links followed; none when the file is gone.
std::optional<FileMark> file_mark(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileMark{static_cast<std::int64_t>(st.st_size), st.st_mtim.tv_sec > 0 ? st.st_mtim.tv_sec : 0};
}

struct QueuedRecording {
  std::string path;
  std::optional<std::uint64_t> length;
  std::uint64_t done = 0;
};

std::optional<QueuedRecording> next_in_queue(SearchStore& store) {
  auto c = lock_store(store);
  // `done = 0` sorts as 0 for a recording already begun and 1 for an untouched one, so a begun
  // recording is carried on before a new one starts. Then the earliest asked goes first, with the
  // path settling ties.
  auto s = c->cached("SELECT path, length, done FROM transcripts WHERE finished = 0 ORDER BY done = 0, asked, path LIMIT 1");
  if (!s) return std::nullopt;
  auto row = s->step();
  if (!row || !*row) return std::nullopt;
  QueuedRecording q;
  q.path = s->text_at(0);
  // A NULL or negative length stays unknown here, and turn then measures the file.
  if (auto length = s->optional_int_at(1); length && *length >= 0) q.length = static_cast<std::uint64_t>(*length);
  q.done = static_cast<std::uint64_t>(std::max<std::int64_t>(s->int_at(2), 0));
  return q;
}

// What one piece gave: its text and seconds of sound, or that it was
// stopped, or why the recording fails.
struct PieceOutcome {
  // Set, it makes turn mark the recording as failed; it is not set together with `interrupted`.
  std::optional<Error> failure;
  bool interrupted = false;
  std::string text;
  // Seconds of sound really found. 0 means the piece held next to nothing; none leaves turn to go
  // by the planned length.
  std::optional<std::uint64_t> seconds;
};

// Length from the file size: 16000 samples a second of two bytes each after a 44-byte header,
// rounded down. 19200044 bytes give 600. A missing or shorter file gives 0.
std::uint64_t wav_seconds(const fs::path& wav) {
  std::error_code ec;
  const std::uint64_t size = fs::file_size(wav, ec);
  if (ec || size < 44) return 0;
  return (size - 44) / 32000;
}

// Sorts the three results of a run: an error is a failure, a success without text means it was
// stopped, and text is turned into transcript lines. `start` is the second at which the piece
// begins in the recording.
PieceOutcome whisper_outcome(Result<std::optional<std::string>> ran, std::uint64_t start) {
  PieceOutcome out;
  if (!ran) {
    out.failure = ran.error();
  } else if (!*ran) {
    out.interrupted = true;
  } else {
    out.text = transcript_from_output(**ran, start);
    out.seconds = wav_marker_seconds(**ran);
  }
  return out;
}

}  // namespace

// A piece being cut: ffmpeg writes a.wav into a folder of the piece's own
// and what it complains of into cut.err beside it. Dropped, the cut is
// stopped and the folder removed.
struct PieceCut {
  // Path and start identify the cut: transcribe_piece takes it over only when both match the piece
  // it is about to do.
  std::string path;
  std::uint64_t start = 0;
  fs::path work;
  Child child;
  std::chrono::steady_clock::time_point started;

  PieceCut() = default;
  // Not copyable, because the destructor kills the process and deletes the folder, and two owners
  // would do that to each other.
  PieceCut(const PieceCut&) = delete;
  PieceCut& operator=(const PieceCut&) = delete;
  ~PieceCut() {
    // The process is killed before its folder goes, so that ffmpeg is not left writing into a
    // folder being removed. `work` is still empty when no folder could be made.
    kill_process_group(child);
    std::error_code ec;
    if (!work.empty()) fs::remove_all(work, ec);
  }
  fs::path wav() const { return work / "a.wav"; }
};

namespace {

// Starts ffmpeg on the piece of `recording` (an absolute path) from second
// `start`: ten minutes of it, or the rest when `cut` is false.
Result<std::unique_ptr<PieceCut>> start_cut(const fs::path& ffmpeg, const fs::path& recording,
                                            const std::string& path, std::uint64_t start, bool cut) {
  // Made before the first step that can fail: on any early return below, the destructor clears
  // away the folder.
  auto piece = std::make_unique<PieceCut>();
  piece->path = path;
  piece->start = start;
  Result<fs::path> work = archive_temp_dir();
  if (!work) return work.error();
  piece->work = *work;
  const fs::path complaints = piece->work / "cut.err";
  // Made new in the piece's own fresh folder: nothing already there (a
  // link, a pipe) is ever opened.
  const int err = ::open(complaints.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (err < 0) return Error::os(errno, complaints.string());
  ProcessCommand cutting = low_priority_command(ffmpeg.string());
  // -ss stands before -i, so ffmpeg seeks in the input rather than decoding up to the start. The
  // "file:" prefix keeps a name with a colon from being read as a protocol. The 16000 Hz and
  // single channel are what wav_seconds counts on.
  for (std::string a : {std::string("-nostdin"), std::string("-loglevel"), std::string("error"), std::string("-y"),
                        std::string("-ss"), std::to_string(start), std::string("-t"),
                        std::to_string(cut ? kPieceSeconds : kWholeSeconds), std::string("-i"),
                        "file:" + recording.string(), std::string("-vn"), std::string("-ar"), std::string("16000"),
                        std::string("-ac"), std::string("1"), std::string("-f"), std::string("wav"),
                        piece->wav().string()})
    cutting.arg(std::move(a));
  // Puts ffmpeg in a process group of its own, so that kill_process_group in the destructor
  // reaches it and not the helper.
  cutting.process_group = 0;
  cutting.stdin_mode = StdioMode::Null;
  cutting.stdout_mode = StdioMode::Null;
  cutting.stderr_fd = err;
  piece->started = std::chrono::steady_clock::now();
  // The helper's own descriptor is closed whether or not the spawn worked; a running ffmpeg writes
  // through its copy.
  Result<Child> child = spawn(cutting);
  ::close(err);
  if (!child) return child.error();
  piece->child = std::move(*child);
  return piece;
}

// The last line ffmpeg wrote to standard error, from the last 64 KiB of it.
std::string cut_complaint(const PieceCut& piece) {
  auto file = open_regular((piece.work / "cut.err").native(), RegularFileLinks::Refuse);
  if (!file) return {};
  const std::uint64_t size = file->size();
  // Start of the tail to read: a file of 100000 bytes is read from 34464. The buffer is then
  // shortened to what was really read.
  const std::uint64_t from = size > kCutOutputCap ? size - kCutOutputCap : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  text.resize(read_file_at(*file, from, text.data(), text.size()));
  return last_error_line(text);
}

// Waits for the cut to end, within its deadline counted from its start.
quendral::Status finish_cut(PieceCut& piece) {
  // A cut made ahead has been on the clock during the previous whisper run: 250 s gone leaves 350
  // s, and 600 s or more leaves 0.
  const auto spent = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - piece.started);
  const std::uint64_t used = spent.count() > 0 ? static_cast<std::uint64_t>(spent.count()) : 0;
  const std::uint64_t left = used >= kCutDeadlineSeconds ? 0 : kCutDeadlineSeconds - used;
  Result<int> status = wait_child_with_deadline(piece.child, left);
  if (!status) return status.error();
  // When ffmpeg fails, its own last line becomes the reason, which turn stores as the recording's
  // text.
  if (!wait_status_success(*status)) return Error::message(Message::as_is(cut_complaint(piece)));
  return {};
}

// One piece of `path` from second `done`. With ffmpeg, `next_cut` is taken
// when it is this piece's cut (and stopped otherwise), and then holds the
// cut of the piece after this one, made while whisper-cli runs.
PieceOutcome transcribe_piece(const WhisperEngine& engine, const fs::path& model, const std::string& path,
                              std::uint64_t done, bool cut, std::optional<std::uint64_t> length,
                              std::unique_ptr<PieceCut>& next_cut) {
  const std::atomic<bool>& paused = transcription_paused();
  // Taking ownership empties `next_cut`, so it is set on return only if a new cut was started
  // below. When this function returns, `mine` stops what still runs and removes its folder.
  std::unique_ptr<PieceCut> mine = std::move(next_cut);
  // The input is the recording itself; only the path through ffmpeg replaces it with a WAV.
  WhisperPiece piece{model, fs::path(path), done, cut, {}};
  if (const auto* local = std::get_if<LocalWhisper>(&engine)) {
    if (!local->ffmpeg) {
      // Without ffmpeg the recording goes to whisper-cli as it is, so a type outside this list
      // fails here, before a run is started.
      const std::string ext = file_extension_lowercase(path);
      if (ext != "wav" && ext != "mp3" && ext != "ogg" && ext != "oga" && ext != "flac")
        return PieceOutcome{Error::message("whisper.needs_ffmpeg"), false, {}, {}};
      PieceOutcome out = whisper_outcome(run_whisper(engine, piece, paused), done);
      // turn does not cut in this case and counts the whole recording as finished, so a measured
      // length has no use.
      out.seconds.reset();
      return out;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return PieceOutcome{Error::os(ec.value(), path), false, {}, {}};
    // A cut made ahead fits only the same recording at the same second. If the file changed and
    // its row went back to 0, a cut made for second 600 is dropped here and a new one started.
    if (mine && (!cut || mine->path != path || mine->start != done)) mine.reset();
    if (!mine) {
      Result<std::unique_ptr<PieceCut>> started = start_cut(*local->ffmpeg, absolute, path, done, cut);
      if (!started) return PieceOutcome{started.error(), false, {}, {}};
      mine = std::move(*started);
    }
    if (quendral::Status ended = finish_cut(*mine); !ended) return PieceOutcome{ended.error(), false, {}, {}};
    const fs::path wav = mine->wav();
    const std::uint64_t seconds = wav_seconds(wav);
    std::error_code size_ec;
    // Under one second of sound there is nothing to write down, so whisper-cli is not run and 0
    // seconds are reported, which makes turn finish the recording. A failed file_size returns a
    // huge number and passes the comparison, hence the separate error test.
    if (fs::file_size(wav, size_ec) < kShortestWav || size_ec) return PieceOutcome{std::nullopt, false, {}, 0};
    // The next piece is cut while whisper-cli writes this one down; a cut
    // that cannot start now is tried again in its own turn.
    if (cut && length && done + kPieceSeconds < *length)
      if (auto next = start_cut(*local->ffmpeg, absolute, path, done + kPieceSeconds, true))
        next_cut = std::move(*next);
    // whisper-cli now reads the WAV and works in the cut's folder. `mine` has to live until
    // run_whisper returns, because dropping it deletes both.
    piece.input = wav;
    piece.work_dir = mine->work;
    PieceOutcome out = whisper_outcome(run_whisper(engine, piece, paused), done);
    // The length taken from the WAV's size replaces the one read from the output.
    out.seconds = seconds;
    return out;
  }
  // The container engine gets the recording with its start second and cut flag; how much sound
  // there was comes from the marker in its output.
  return whisper_outcome(run_whisper(engine, piece, paused), done);
}

// The transcript's lines as the file's words for Find, at most 4 MiB.
std::optional<std::string> search_text_of(const std::string& transcript) {
  NormalisedText words;
  words.limit = kLargestText;
  std::string_view rest = transcript;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    // A refused line ends the loop, and the words taken so far are kept.
    if (!push_words_normalised(words, rest.substr(0, newline))) break;
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  std::string_view text = words.text;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  // A transcript of nothing but blanks gives none rather than an empty text.
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// `piece` after `text` with a line feed between, cut at a character
// boundary so that the whole stays within 4 MiB.
std::string appended_text(std::string text, const std::string& piece) {
  // The line feed goes in only between two non-empty parts, so a silent piece adds no blank line.
  // A text already at the limit comes back unchanged.
  if (!text.empty() && !piece.empty()) {
    if (text.size() >= kLargestText) return text;
    text += '\n';
  }
  // The line feed may have used the last byte, and then nothing of `piece` is added. If the cut
  // falls on a UTF-8 continuation byte (10xxxxxx), `room` steps back to that character's first
  // byte, which is left out as well.
  std::size_t room = kLargestText > text.size() ? kLargestText - text.size() : 0;
  if (piece.size() <= room) return text + piece;
  while (room > 0 && (static_cast<unsigned char>(piece[room]) & 0xC0) == 0x80) --room;
  text.append(piece, 0, room);
  return text;
}

void note_rate(SearchStore& store, double run_rate) {
  const std::optional<double> stored = whisper_rate(store);
  const double rate = stored ? (*stored + run_rate) / 2 : run_rate;
  auto c = lock_store(store);
  if (auto s = c->cached("INSERT OR REPLACE INTO meta(key, value) VALUES ('whisper_rate', ?1)"))
    (void)s->bind_text(1, std::to_string(rate)).run();
}

}  // namespace

void set_transcription_state(TranscriptionState state) {
  std::lock_guard hold(state_lock());
  shared_state() = std::move(state);
}

// Returns a copy, so the caller reads it without holding the lock.
TranscriptionState transcription_state() {
  std::lock_guard hold(state_lock());
  return shared_state();
}

std::optional<TranscriptionCurrent> current_transcription() {
  std::lock_guard hold(current_lock());
  return shared_current();
}

void set_worker_config(const TranscriptionSettings& settings) {
  std::lock_guard hold(config_lock());
  if (!config_cell()) config_cell() = settings;
}

std::optional<TranscriptionSettings> worker_config() {
  std::lock_guard hold(config_lock());
  return config_cell();
}

std::optional<TranscriptionStatus> transcript_counts(SearchStore& store) {
  const std::optional<TranscriptionSettings> settings = worker_config();
  if (!settings) return std::nullopt;
  TranscriptionStatus status;
  std::uint64_t left_seconds = 0;
  {
    auto c = lock_store(store);
    // Sums what is left over the waiting rows. In SQLite max() with a NULL argument is NULL and
    // sum() skips it, so a recording of unknown length adds nothing. coalesce turns the sum over
    // no rows into 0.
    auto s = c->cached(
        "SELECT count(*) FILTER (WHERE finished = 0), count(*) FILTER (WHERE finished = 1), count(*) FILTER "
        "(WHERE finished = 2), coalesce(sum(max(length - done, 0)) FILTER (WHERE finished = 0), 0) FROM "
        "transcripts");
    if (s) {
      if (auto row = s->step(); row && *row) {
        status.waiting = static_cast<std::uint64_t>(std::max<std::int64_t>(s->int_at(0), 0));
        status.done = static_cast<std::uint64_t>(std::max<std::int64_t>(s->int_at(1), 0));
        status.failed = static_cast<std::uint64_t>(std::max<std::int64_t>(s->int_at(2), 0));
        left_seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(s->int_at(3), 0));
      }
    }
  }
  status.rate = whisper_rate(store);
  status.state = transcription_state();
  // turn does not record a pause in the shared state, so the pause flag is laid over it here, and
  // only while something waits. The other states are shown as the worker last set them.
  if (status.waiting > 0 && transcription_paused().load()) status.state = state_of(TranscriptionState::Kind::paused);
  status.current = current_transcription();
  status.left = estimate_transcription_time(settings->search, left_seconds, status.rate);
  return status;
}

TranscriptionWorker::TranscriptionWorker(std::shared_ptr<SearchStore> store, ErrorText error_text)
    : store_(std::move(store)), error_text_(std::move(error_text)) {}
// Defaulted here and not in the header, where PieceCut is incomplete and unique_ptr could not
// delete it.
TranscriptionWorker::TranscriptionWorker(TranscriptionWorker&&) noexcept = default;
TranscriptionWorker& TranscriptionWorker::operator=(TranscriptionWorker&&) noexcept = default;
TranscriptionWorker::~TranscriptionWorker() = default;

// Finds engine and model and, for a container, fetches the image. The cheap checks come first, so
// a missing model is reported before a long pull begins. turn keeps a success and calls this again
// after a failure.
Result<TranscriptionWorker::Prepared> TranscriptionWorker::prepare() {
  const std::optional<TranscriptionSettings> settings = worker_config();
  if (!settings) return Error::message(Message::as_is("no settings"));
  Result<WhisperEngine> engine = choose_whisper_engine(settings->preview);
  if (!engine) return engine.error();
  const WhisperModel& model = whisper_model_choice(settings->search);
  const std::optional<fs::path> model_path = whisper_model_path(model);
  if (!model_path) return Error::message(Message::as_is("no cache folder"));
  // The model's download is not part of this build: a missing model says
  // where to put it.
  if (!whisper_model_present(model))
    return Error::message("whisper.no_model", {{"model", std::string(model.display_name)},
                                               {"file", std::string(model.file.name)},
                                               {"folder", model_path->parent_path().string()}});
  if (const auto* box = std::get_if<ContainerWhisper>(&*engine)) {
    // An image without a known size is taken as absent and pulled.
    if (!container_image_size(box->runtime, box->image)) {
      set_transcription_state(state_of(TranscriptionState::Kind::pulling));
      // Stays empty while the pull runs; the thread fills it once, under the lock, and the loop
      // below takes that as the end.
      std::optional<quendral::Status> pulled;
      std::mutex pulled_lock;
      // The pull has a thread of its own so that this one can go on publishing its progress. The
      // thread holds references to locals, so it must be joined before this function returns.
      std::thread pull([&] {
        quendral::Status s = pull_container_image(box->runtime, box->image, StopFlag());
        std::lock_guard hold(pulled_lock);
        pulled = std::move(s);
      });
      for (;;) {
        {
          std::lock_guard hold(pulled_lock);
          if (pulled) break;
        }
        const auto pulls = pulls_in_progress();
        // Progress is looked up by image name; when there is no entry, the state keeps the text it
        // had.
        if (auto it = pulls.find(box->image); it != pulls.end())
          set_transcription_state(state_of(TranscriptionState::Kind::pulling, it->second));
        std::this_thread::sleep_for(kPullPoll);
      }
      pull.join();
      // Read without the lock, because the thread that wrote it has been joined.
      if (!*pulled) return pulled->error();
    }
    note_image_used(box->image);
  }
  return Prepared{*engine, *model_path};
}

// The checks run in a fixed order: empty queue, pause, battery, set-up, then the work. The early
// ones drop a cut made ahead, so that ffmpeg does not run on while nothing will take its result.
TranscriptionTurn TranscriptionWorker::turn() {
  const std::optional<QueuedRecording> next = store_ ? next_in_queue(*store_) : std::nullopt;
  if (!next) {
    next_cut_.reset();
    set_transcription_state(state_of(TranscriptionState::Kind::idle));
    set_current(std::nullopt);
    return TranscriptionTurn::idle;
  }
  if (transcription_paused().load()) {
    next_cut_.reset();
    return TranscriptionTurn::paused;
  }
  if (on_battery()) {
    next_cut_.reset();
    set_transcription_state(state_of(TranscriptionState::Kind::battery));
    return TranscriptionTurn::battery;
  }
  // Set up once and kept for the worker's life. A failure leaves it empty, so the next turn tries
  // again.
  if (!prepared_) {
    Result<Prepared> made = prepare();
    if (!made) {
      const std::string why = error_text_(made.error());
      log_once("whisper: cannot transcribe here: " + why);
      set_transcription_state(state_of(TranscriptionState::Kind::off, why));
      return TranscriptionTurn::off;
    }
    prepared_ = std::move(*made);
  }
  set_transcription_state(state_of(TranscriptionState::Kind::working));
  const std::string& path = next->path;
  // A file that is gone loses its row, and `worked` sends the loop straight to the next recording.
  if (!file_mark(path)) {
    auto c = lock_store(*store_);
    if (auto s = c->cached("DELETE FROM transcripts WHERE path = ?1")) (void)s->bind_text(1, path).run();
    return TranscriptionTurn::worked;
  }
  const std::optional<std::uint64_t> length = next->length ? next->length : recording_duration(path);
  const std::uint64_t done = next->done;
  set_current(TranscriptionCurrent{path, percent_of(done, length)});

  // Takes the recording out of the queue: next_in_queue selects only finished = 0. The reason
  // replaces whatever text earlier pieces had stored.
  auto fail = [&](const Error& why) {
    const std::string reason = error_text_(why);
    log_line("whisper: " + to_valid_utf8(path) + ": " + reason);
    auto c = lock_store(*store_);
    if (auto s = c->cached("UPDATE transcripts SET finished = 2, text = ?2 WHERE path = ?1"))
      (void)s->bind_text(1, path).bind_text(2, reason).run();
    set_current(std::nullopt);
    return TranscriptionTurn::worked;
  };

  const auto started = std::chrono::steady_clock::now();
  const bool whole_file = std::holds_alternative<LocalWhisper>(prepared_->engine) &&
                          !std::get<LocalWhisper>(prepared_->engine).ffmpeg;
  // Cutting needs a known length, since the end is worked out from it, and ffmpeg or a container
  // to do it. Otherwise one run covers the rest of the recording.
  const bool cut = length && !whole_file;
  PieceOutcome piece = transcribe_piece(prepared_->engine, prepared_->model, path, done, cut, length, next_cut_);
  if (piece.failure) return fail(*piece.failure);
  // Nothing is written, so `done` still points at this piece and a later turn repeats it.
  if (piece.interrupted) return TranscriptionTurn::worked;

  bool finished = false;
  std::uint64_t new_done = done;
  if (!cut) {
    finished = true;
    new_done = length.value_or(0);
  } else {
    const std::uint64_t end = std::min(*length, done + kPieceSeconds);
    // Sound that ends more than 2 s early means the stated length was too long. With length 1500
    // and done 1200, 250 s found ends the recording at 1450, while 299 s counts as a full piece
    // and ends it at 1500. The slack absorbs the rounding down in wav_seconds. Without this test,
    // later pieces would be cut past the end.
    if (piece.seconds && *piece.seconds + 2 < end - done) {
      finished = true;
      new_done = done + *piece.seconds;
    } else {
      new_done = end;
      finished = done + kPieceSeconds >= *length;
    }
  }
  const std::uint64_t handled = cut ? new_done - done : length.value_or(0);
  if (length && handled >= kRateFloorSeconds) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // 120 s of work on 600 s of sound is a rate of 0.2; the time includes waiting for the cut.
    note_rate(*store_, elapsed / static_cast<double>(handled));
  }

  // A run lasts up to half an hour: the file is looked at again after it, so
  // that a recording saved meanwhile is not stored with its old words.
  const std::optional<FileMark> now = file_mark(path);
  // Filled only when the finished row was really written; it carries the text out of the locked
  // block below to the step that stores it for Find.
  std::optional<std::string> finished_text;
  {
    // One hold covers the second look at the row and the write, so the row cannot change between
    // them through another holder of the lock.
    auto c = lock_store(*store_);
    std::optional<FileMark> queued;
    std::string stored;
    if (auto row = c->cached("SELECT size, modified, text FROM transcripts WHERE path = ?1 AND finished = 0")) {
      row->bind_text(1, path);
      if (auto found = row->step(); found && *found) {
        queued = FileMark{row->int_at(0), row->int_at(1)};
        stored = row->text_at(2);
      }
    }
    if (!queued) {  // withdrawn meanwhile
      set_current(std::nullopt);
      return TranscriptionTurn::worked;
    }
    if (!now) {
      if (auto s = c->cached("DELETE FROM transcripts WHERE path = ?1")) (void)s->bind_text(1, path).run();
      set_current(std::nullopt);
      return TranscriptionTurn::worked;
    }
    // The file was saved again during the run, so this piece's text is thrown away. The row takes
    // the new size and time and starts over at 0 with its length unknown, still in the queue.
    if (queued->size != now->size || queued->modified != now->modified) {
      if (auto s = c->cached(
              "UPDATE transcripts SET size = ?2, modified = ?3, length = NULL, done = 0, text = '' WHERE path = ?1"))
        (void)s->bind_text(1, path).bind_int(2, now->size).bind_int(3, now->modified).run();
      set_current(TranscriptionCurrent{path, 0});
      return TranscriptionTurn::worked;
    }
    const std::string text = appended_text(std::move(stored), piece.text);
    auto update = c->cached("UPDATE transcripts SET length = ?2, done = ?3, text = ?4, finished = ?5 WHERE path = ?1");
    if (!update) return TranscriptionTurn::worked;
    update->bind_text(1, path);
    if (length) update->bind_int(2, static_cast<std::int64_t>(*length));
    else update->bind_null(2);
    update->bind_int(3, static_cast<std::int64_t>(new_done)).bind_text(4, text).bind_int(5, finished ? 1 : 0);
    if (update->run() && finished) finished_text = text;
  }
  if (finished_text) {
    std::optional<std::int64_t> id;
    {
      auto c = lock_store(*store_);
      // Size and time must match too, so the words go only to the entry for this version of the
      // file. With no match the transcript stays in its own row alone.
      if (auto s = c->cached("SELECT id FROM files WHERE path = ?1 AND size = ?2 AND modified = ?3")) {
        s->bind_text(1, path).bind_int(2, now->size).bind_int(3, now->modified);
        if (auto r = s->step(); r && *r) id = s->int_at(0);
      }
    }
    if (id) {
      // Called after the lock was released, as it is handed the store itself. `embedded` is
      // cleared only once the new text is in place.
      if (store_file_text(*store_, {FileText{*id, search_text_of(*finished_text)}})) {
        auto c = lock_store(*store_);
        if (auto s = c->cached("UPDATE files SET embedded = NULL WHERE id = ?1")) (void)s->bind_int(1, *id).run();
      }
    }
  }
  set_current(finished ? std::nullopt
                       : std::optional<TranscriptionCurrent>(TranscriptionCurrent{path, percent_of(new_done, length)}));
  return TranscriptionTurn::worked;
}

void transcription_worker(std::shared_ptr<SearchStore> store, TranscriptionSettings settings,
                          TranscriptionWorker::ErrorText error_text) {
  if (!settings.search.whisper || !settings.search.text) return;
  // Must come before the first turn: prepare reads the settings from this cell, not from the
  // worker.
  set_worker_config(settings);
  TranscriptionWorker worker(std::move(store), std::move(error_text));
  for (;;) {
    switch (worker.turn()) {
      // No wait after work, so the next piece follows at once and can use the cut made ahead.
      case TranscriptionTurn::worked: break;
      case TranscriptionTurn::off:
        for (int i = 0; i < kSetupFailureWaits; ++i) std::this_thread::sleep_for(kIdleWait);
        break;
      default: std::this_thread::sleep_for(kIdleWait); break;
    }
  }
}

}  // namespace quendral::helper
