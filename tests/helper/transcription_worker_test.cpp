#include "core/helper/transcription_worker.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "core/helper/dispatch.h"
#include "core/i18n/render.h"
#include "core/models/whisper_models.h"
#include "core/pictures/whisper_run.h"
#include "core/platform/find_program.h"
#include "core/store/transcripts.h"
#include "tests/store/store_fixture.h"
#include "tests/support/shell_script.h"
#include "tests/tools/fake_runtime.h"

namespace quendral::helper {
namespace {

namespace fs = std::filesystem;
using quendral::testing::FakeRuntime;
using quendral::testing::ScopedEnv;

// A store with a queue, a model of the pinned size in a private cache, and
// a folder of stand-in programs first on PATH. The stand-in whisper-cli says
// "hello" one second into every piece; it sleeps while a file named "slow"
// is in the folder, and first changes the recording when one named "touch"
// is.
class TranscriptionWorkerTest : public quendral::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ffmpeg_ = find_program("ffmpeg");
    bin_ = dir / "bin";
    fs::create_directories(bin_);
    env_.set("XDG_CACHE_HOME", (dir / "cache").string());
    const WhisperModel& base = *whisper_model_by_id("base");
    const fs::path model = dir / "cache" / "quendral" / "models" / "whisper" / std::string(base.file.name);
    fs::create_directories(model.parent_path());
    std::ofstream(model).close();
    fs::resize_file(model, base.file.size);
    program("whisper-cli",
            "d=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" >> \"$d/whisper.log\"\n"
            "[ -f \"$d/touch\" ] && printf x >> \"$(cat \"$d/touch\")\"\n"
            "while [ -f \"$d/slow\" ]; do : > \"$d/running\"; sleep 0.1; done\n"
            "echo 'whisper_init_from_file: loading'\necho '[00:00:01.000 --> 00:00:02.000]   hello'\n");
    transcription_paused() = false;
    // The user named whisper's image (by tag: it runs as written).
    TranscriptionSettings settings;
    settings.preview.images["whisper"] = "ghcr.io/ggml-org/whisper.cpp:main";
    set_worker_config(settings);
  }
  void TearDown() override { transcription_paused() = false; }

  void program(const std::string& name, const std::string& body) {
    const fs::path p = bin_ / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), 0755);
  }
  // PATH: the stand-ins, then the system's programs; or the stand-ins alone.
  void use_path(bool with_system) { env_.set("PATH", with_system ? bin_.string() + ":/usr/bin:/bin" : bin_.string()); }
  fs::path wav(const std::string& name, int seconds) {
    const fs::path p = dir / name;
    quendral::testing::command_output("ffmpeg -nostdin -loglevel error -f lavfi -i anullsrc=r=16000:cl=mono -t " +
                                      std::to_string(seconds) + " " + quendral::testing::single_quoted(p));
    return p;
  }
  void queue(const fs::path& recording) {
    ASSERT_EQ(*store_transcribe_request(store.get(), std::uint64_t{0}, {recording.string()}), 1u);
  }
  StoredTranscript stored(const fs::path& recording) { return *transcript_of_path(*store, recording.string()); }
  TranscriptionWorker worker() {
    return TranscriptionWorker(store, [](const Error& e) { return render(e); });
  }

  ScopedEnv env_;
  fs::path bin_;
  std::optional<fs::path> ffmpeg_;
};

TEST_F(TranscriptionWorkerTest, ARecordingIsTranscribedInTenMinutePiecesAndBecomesItsFilesText) {
  if (!ffmpeg_) GTEST_SKIP() << "needs ffmpeg";
  const fs::path talk = wav("talk.wav", 700);
  struct stat st {};
  ASSERT_EQ(::stat(talk.c_str(), &st), 0);
  const std::int64_t id = add_file(talk.string(), st.st_size, st.st_mtim.tv_sec);
  use_path(true);
  queue(talk);
  TranscriptionWorker w = worker();
  EXPECT_EQ(w.turn(), TranscriptionTurn::worked);
  EXPECT_EQ(stored(talk).done, 600);
  EXPECT_EQ(current_transcription()->percent, 85);
  EXPECT_EQ(transcription_state().kind, TranscriptionState::Kind::working);
  EXPECT_EQ(w.turn(), TranscriptionTurn::worked);
  const StoredTranscript t = stored(talk);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(t.length, 700);
  EXPECT_EQ(t.done, 700);
  EXPECT_EQ(t.text, "[0:01] hello\n[10:01] hello");
  EXPECT_FALSE(current_transcription());
  EXPECT_EQ(count("SELECT has_text FROM files WHERE id = " + std::to_string(id)), 1);
  auto c = lock_store(*store);
  EXPECT_EQ(quendral::testing::sql_text(*c, "SELECT body FROM text WHERE rowid = " + std::to_string(id)),
            "[0:01] hello\n[10:01] hello");
  // The whisper run read the cut piece, at the threads and model it was given.
  std::ifstream log(bin_ / "whisper.log");
  std::string first;
  std::getline(log, first);
  EXPECT_EQ(first, "-m");
}

// whisper-cli is given half the processors the helper may use, not half
// the machine's: held to two, it runs one thread.
TEST_F(TranscriptionWorkerTest, WhisperRunsOnHalfTheProcessorsTheHelperMayUse) {
  if (!ffmpeg_) GTEST_SKIP() << "needs ffmpeg";
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 4) GTEST_SKIP() << "needs four processors";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, held = 0; held < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &two);
      ++held;
    }
  const fs::path talk = wav("talk.wav", 5);
  use_path(true);
  queue(talk);
  TranscriptionWorker w = worker();
  ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
  const TranscriptionTurn turn = w.turn();
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(turn, TranscriptionTurn::worked);
  std::ifstream log(bin_ / "whisper.log");
  std::vector<std::string> args;
  for (std::string line; std::getline(log, line);) args.push_back(line);
  const auto t = std::find(args.begin(), args.end(), "-t");
  ASSERT_NE(t, args.end());
  ASSERT_NE(t + 1, args.end());
  EXPECT_EQ(*(t + 1), "1");
}

TEST_F(TranscriptionWorkerTest, AnHourMovesOnBySixthsAndTheQueueCountsIt) {
  if (!ffmpeg_) GTEST_SKIP() << "needs ffmpeg";
  const fs::path hour = wav("hour.wav", 3600);
  use_path(true);
  queue(hour);
  TranscriptionWorker w = worker();
  std::vector<int> percents;
  for (int piece = 0; piece < 6; ++piece) {
    ASSERT_EQ(w.turn(), TranscriptionTurn::worked);
    auto now = current_transcription();
    percents.push_back(now ? now->percent : -1);
  }
  EXPECT_EQ(percents, (std::vector<int>{16, 33, 50, 66, 83, -1}));
  EXPECT_EQ(stored(hour).done, 3600);
  EXPECT_TRUE(stored(hour).finished);
  auto counts = transcript_counts(*store);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->done, 1u);
  EXPECT_EQ(counts->waiting, 0u);
  EXPECT_TRUE(counts->rate) << "pieces of 600 s measure the rate";
  EXPECT_EQ(w.turn(), TranscriptionTurn::idle);
  EXPECT_EQ(transcription_state().kind, TranscriptionState::Kind::idle);
}

TEST_F(TranscriptionWorkerTest, ARecordingSavedDuringAPieceStartsAgain) {
  if (!ffmpeg_) GTEST_SKIP() << "needs ffmpeg";
  const fs::path talk = wav("talk.wav", 700);
  use_path(true);
  queue(talk);
  std::ofstream(bin_ / "touch") << talk.string();
  TranscriptionWorker w = worker();
  EXPECT_EQ(w.turn(), TranscriptionTurn::worked);
  const StoredTranscript t = stored(talk);
  EXPECT_FALSE(t.finished);
  EXPECT_EQ(t.done, 0);
  EXPECT_EQ(t.text, "");
  EXPECT_FALSE(t.length);
  EXPECT_EQ(count("SELECT size FROM transcripts"), static_cast<std::int64_t>(fs::file_size(talk)));
}

TEST_F(TranscriptionWorkerTest, APauseStopsTheRunWritesNothingAndGoesOnFromTheSameSecond) {
  if (!ffmpeg_) GTEST_SKIP() << "needs ffmpeg";
  const fs::path talk = wav("talk.wav", 700);
  use_path(true);
  queue(talk);
  TranscriptionWorker w = worker();
  ASSERT_EQ(w.turn(), TranscriptionTurn::worked);
  std::ofstream(bin_ / "slow").close();
  std::thread pause([&] {
    for (int i = 0; i < 1500 && !fs::exists(bin_ / "running"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    transcription_paused() = true;
  });
  EXPECT_EQ(w.turn(), TranscriptionTurn::worked);
  pause.join();
  fs::remove(bin_ / "slow");
  EXPECT_EQ(stored(talk).done, 600);
  EXPECT_EQ(stored(talk).text, "[0:01] hello");
  EXPECT_EQ(w.turn(), TranscriptionTurn::paused);
  EXPECT_EQ(transcript_counts(*store)->state.kind, TranscriptionState::Kind::paused);
  transcription_paused() = false;
  EXPECT_EQ(w.turn(), TranscriptionTurn::worked);
  EXPECT_EQ(stored(talk).done, 700);
  EXPECT_EQ(stored(talk).text, "[0:01] hello\n[10:01] hello");
}

TEST_F(TranscriptionWorkerTest, TheNextPieceIsCutWhileWhisperWritesDownThisOneAndAPauseDropsThatCut) {
  if (!ffmpeg_) GTEST_SKIP() << "needs ffmpeg";
  const fs::path talk = wav("talk.wav", 1300);
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  env_.set("TMPDIR", tmp.string());
  // ffmpeg notes the second each cut starts at; the first whisper run waits
  // (at most 5 s) for a second cut to start and notes how many had.
  program("ffmpeg", "d=$(dirname \"$0\")\nprev=\nfor a; do [ \"$prev\" = -ss ] && echo \"$a\" >> \"$d/cuts\"; prev=$a; done\n"
                    "exec " + quendral::testing::single_quoted(*ffmpeg_) + " \"$@\"\n");
  program("whisper-cli",
          "d=$(dirname \"$0\")\nif [ ! -f \"$d/seen\" ]; then i=0\n"
          "  while [ $i -lt 100 ] && [ \"$(wc -l < \"$d/cuts\")\" -lt 2 ]; do sleep 0.05; i=$((i + 1)); done\n"
          "  wc -l < \"$d/cuts\" > \"$d/seen\"\nfi\necho '[00:00:01.000 --> 00:00:02.000]   hello'\n");
  auto text_of = [](const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  use_path(true);
  queue(talk);
  TranscriptionWorker w = worker();
  ASSERT_EQ(w.turn(), TranscriptionTurn::worked);
  EXPECT_EQ(text_of(bin_ / "seen"), "2\n") << "the cut from 600 s ran beside whisper's first run";
  EXPECT_EQ(stored(talk).done, 600);

  // Paused, the cut made ahead is stopped and its folder goes.
  transcription_paused() = true;
  EXPECT_EQ(w.turn(), TranscriptionTurn::paused);
  EXPECT_TRUE(fs::is_empty(tmp));
  transcription_paused() = false;
  ASSERT_EQ(w.turn(), TranscriptionTurn::worked);
  ASSERT_EQ(w.turn(), TranscriptionTurn::worked);
  EXPECT_EQ(text_of(bin_ / "cuts"), "0\n600\n600\n1200\n");
  const StoredTranscript t = stored(talk);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(t.text, "[0:01] hello\n[10:01] hello\n[20:01] hello");
  EXPECT_TRUE(fs::is_empty(tmp)) << "no cut is made past the end, and each piece's folder goes";
}

TEST_F(TranscriptionWorkerTest, WithoutFfmpegOnlyWhatWhisperReadsIsTaken) {
  const fs::path book = dir / "book.m4a";
  std::ofstream(book) << "not really sound";
  const fs::path gone = dir / "gone.mp3";
  std::ofstream(gone) << "x";
  use_path(false);
  queue(book);
  queue(gone);
  fs::remove(gone);
  TranscriptionWorker w = worker();
  w.turn();
  w.turn();
  const StoredTranscript t = stored(book);
  EXPECT_TRUE(t.failed);
  EXPECT_EQ(t.text, "This kind of file needs ffmpeg installed: whisper-cli alone reads WAV, MP3, FLAC and Ogg.");
  EXPECT_FALSE(transcript_of_path(*store, gone.string())) << "a file gone is taken off the queue";
}

TEST_F(TranscriptionWorkerTest, NothingIsPreparedWhileTheQueueIsEmptyAndAMissingWayTurnsItOff) {
  env_.set("PATH", "/nonexistent");
  TranscriptionWorker w = worker();
  EXPECT_EQ(w.turn(), TranscriptionTurn::idle);
  EXPECT_EQ(transcription_state().kind, TranscriptionState::Kind::idle);
  const fs::path talk = dir / "talk.wav";
  std::ofstream(talk) << "x";
  queue(talk);
  EXPECT_EQ(w.turn(), TranscriptionTurn::off);
  EXPECT_EQ(transcription_state().kind, TranscriptionState::Kind::off);
  EXPECT_NE(transcription_state().text.find("Needs whisper.cpp (whisper-cli)"), std::string::npos);
  EXPECT_FALSE(stored(talk).failed) << "the recording waits for a way";
}

// The runs of whisper's image (named), not the runtime's limits probe.
std::vector<std::vector<std::string>> whisper_runs(const FakeRuntime& runtime) {
  std::vector<std::vector<std::string>> out;
  for (auto& run : runtime.calls_of("run"))
    if (std::find(run.begin(), run.end(), "--name") != run.end()) out.push_back(run);
  return out;
}

TEST_F(TranscriptionWorkerTest, InTheImageTheScriptCutsAndAPauseRemovesTheContainer) {
  if (!ffmpeg_) GTEST_SKIP() << "needs ffmpeg";
  const fs::path talk = wav("talk.wav", 700);
  FakeRuntime podman(bin_, "podman",
                     {{"image", "echo 123"},
                      {"run", "case \"$*\" in *quendral-whisper-*) while [ -f '" + (bin_ / "slow").string() +
                                  "' ]; do sleep 0.1; done; echo 'quendral-wav 20000' ;; esac"},
                      {"rm", "exit 0"}});
  // With no whisper-cli installed the settings take the image the user named.
  use_path(true);
  fs::remove(bin_ / "whisper-cli");
  queue(talk);
  std::ofstream(bin_ / "slow").close();
  TranscriptionWorker w = worker();
  std::thread pause([&] {
    for (int i = 0; i < 1500 && whisper_runs(podman).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    transcription_paused() = true;
  });
  EXPECT_EQ(w.turn(), TranscriptionTurn::worked);
  pause.join();
  const auto removed = podman.calls_of("rm");
  ASSERT_EQ(removed.size(), 1u);
  ASSERT_EQ(removed[0].size(), 3u);
  EXPECT_EQ(removed[0][1], "-f");
  EXPECT_EQ(removed[0][2].rfind("quendral-whisper-" + std::to_string(::getpid()) + "-", 0), 0u) << removed[0][2];
  EXPECT_EQ(stored(talk).done, 0);

  transcription_paused() = false;
  fs::remove(bin_ / "slow");
  EXPECT_EQ(w.turn(), TranscriptionTurn::worked);
  // "quendral-wav 20000" is less than a second of sound: the recording ends there.
  EXPECT_TRUE(stored(talk).finished);
  EXPECT_EQ(stored(talk).done, 0);
  const auto runs = whisper_runs(podman);
  ASSERT_EQ(runs.size(), 2u);
  const auto& run = runs[1];
  const auto entry = std::find(run.begin(), run.end(), "--pull=never");
  ASSERT_NE(entry, run.end());
  const std::vector<std::string> tail(entry, run.end());
  const std::string models = (dir / "cache" / "quendral" / "models" / "whisper").string();
  ASSERT_EQ(tail.size(), 14u);
  EXPECT_EQ(tail[0], "--pull=never");
  EXPECT_EQ(tail[1], "--mount");
  EXPECT_EQ(tail[2], "type=bind,\"source=" + models + "\",target=/models,readonly");
  EXPECT_EQ((std::vector<std::string>(tail.begin() + 3, tail.begin() + 5)), (std::vector<std::string>{"--entrypoint", "sh"}));
  EXPECT_EQ(tail[5], "ghcr.io/ggml-org/whisper.cpp:main");
  EXPECT_EQ(tail[6], "-c");
  EXPECT_EQ(tail[7], kWhisperContainerScript);
  EXPECT_EQ((std::vector<std::string>(tail.begin() + 8, tail.end())),
            (std::vector<std::string>{"sh", "/src/in.wav", "0", "600", "ggml-base.bin", std::to_string(whisper_threads())}));
}

TEST(TranscriptCounts, TheSoundLeftIsEstimatedAtTheStoredRate) {
  quendral::testing::ScratchDir dir;
  auto opened = open_store(dir / "search.db");
  ASSERT_TRUE(opened);
  std::shared_ptr<SearchStore> store = *opened;
  set_worker_config(TranscriptionSettings{});
  {
    auto c = lock_store(*store);
    quendral::testing::sql_exec(*c,
                                "INSERT INTO transcripts(path, size, modified, length, done, finished, asked) VALUES "
                                "('/a.wav', 1, 1, 600, 200, 0, 1), ('/b.wav', 1, 1, NULL, 0, 0, 2), "
                                "('/c.wav', 1, 1, 10, 90, 0, 3), ('/d.wav', 1, 1, 5, 5, 1, 4), ('/e.wav', 1, 1, 5, 0, 2, 5);"
                                "INSERT OR REPLACE INTO meta(key, value) VALUES ('whisper_rate', '0.5')");
  }
  auto counts = transcript_counts(*store);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->waiting, 3u);
  EXPECT_EQ(counts->done, 1u);
  EXPECT_EQ(counts->failed, 1u);
  EXPECT_EQ(counts->rate, 0.5);
  EXPECT_EQ(counts->left, 200u);
}

}  // namespace
}  // namespace quendral::helper
