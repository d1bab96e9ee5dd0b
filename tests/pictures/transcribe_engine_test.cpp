/*
 * Checks the steps around a Whisper transcription without running one: which engine and model are
 * chosen, whether a model file counts as present, how long the work should take, and how program
 * output becomes the text a reader sees. Programs are stub scripts on a private PATH and the model
 * is a file of the right length, so neither has to be installed. Engine output and speed figures
 * are handed in as plain values, which keeps the results the same on every machine.
 */
#include "core/pictures/transcribe_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/config/preview_config.h"
#include "core/config/search_config.h"
#include "core/i18n/render.h"
#include "core/models/whisper_models.h"
#include "core/pictures/transcript_texts.h"
#include "core/pictures/whisper_run.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

// Writes a shell script that does nothing and succeeds. The execute bit is set because the program
// is meant to be found through PATH, where a plain file would not count.
void put_program(const std::filesystem::path& folder, const std::string& name) {
  const auto path = folder / name;
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  ::chmod(path.c_str(), 0755);
}

TEST(WhisperEngine, TheModeChoosesBetweenInstalledAndTheImage) {
  struct Case {
    const char* mode;
    std::vector<std::string> programs;
    const char* engine;  // "local", "local without ffmpeg", "container", "none" or "no image"
    bool named_image = true;
  };
  // The two modes are not alike in strictness. "container" is a preference: with no container
  // program, or with no image named, an installed whisper-cli is still taken. "local" is binding:
  // podman alone gives no engine. An empty mode takes the installed program first and the
  // container next.
  const Case cases[] = {
      {"container", {"whisper-cli", "ffmpeg"}, "local"},
      {"container", {"whisper-cli", "podman"}, "container"},
      {"local", {"podman"}, "none"},
      {"local", {"whisper-cli"}, "local without ffmpeg"},
      {"", {"whisper-cli", "ffmpeg", "podman"}, "local"},
      {"", {"docker"}, "container"},
      {"", {"ffmpeg"}, "none"},
      {"", {"podman"}, "no image", false},
      {"container", {"whisper-cli", "podman"}, "local without ffmpeg", false},
  };
  for (const Case& c : cases) {
    ScratchDir bin;
    for (const std::string& p : c.programs) put_program(bin.path(), p);
    ScopedEnv env;
    // PATH holds the scratch folder and nothing else, so a whisper-cli or podman installed on the
    // machine cannot change the outcome.
    env.set("PATH", bin.path().string());
    PreviewConfig preview = default_preview_config();
    if (c.named_image) preview.images["whisper"] = "ghcr.io/ggml-org/whisper.cpp:main";
    if (*c.mode) preview.tools["transcripts"] = c.mode;
    Result<WhisperEngine> engine = choose_whisper_engine(preview);
    std::string got = "none";
    if (engine) {
      if (const auto* local = std::get_if<LocalWhisper>(&*engine))
        got = local->ffmpeg ? "local" : "local without ffmpeg";
      else
        got = "container";
      if (const auto* boxed = std::get_if<ContainerWhisper>(&*engine)) {
        EXPECT_EQ(boxed->image, "ghcr.io/ggml-org/whisper.cpp:main");
      }
    } else if (!c.named_image) {
      // A container program was found but no image is configured, so the message must name the
      // missing setting instead of asking for an installation.
      got = "no image";
      EXPECT_EQ(render(engine.error()), "No image for whisper: set [preview.images] whisper in the config");
    } else {
      EXPECT_EQ(render(engine.error()),
                "Needs whisper.cpp (whisper-cli) installed, or podman or docker for its container image; on "
                "FreeBSD, the other BSDs and illumos install whisper.cpp.");
    }
    EXPECT_EQ(got, c.engine) << c.mode << " with " << c.programs.size() << " programs";
  }
}

TEST(WhisperEngine, TheAutomaticModelIsTheDearestThatKeepsUp) {
  // A lower figure means a faster machine: 0.01 affords large-v3-turbo, 0.15 only tiny, and an
  // unknown speed gives base. A model set by its exact id is kept even where it is slow ("small"
  // at 0.15). "Small" matches no id, so the choice falls back to the automatic one.
  const std::tuple<std::string, std::optional<double>, std::string> cases[] = {
      {"", 0.1, "base"},        {"", 0.15, "tiny"},   {"", 0.01, "large-v3-turbo"}, {"", 0.03, "small"},
      {"", std::nullopt, "base"}, {"Small", 0.01, "large-v3-turbo"}, {"small", 0.15, "small"},
      {"tiny", std::nullopt, "tiny"}};
  for (const auto& [setting, speed, id] : cases)
    EXPECT_EQ(whisper_model_for_speed(setting, speed).id, id) << setting << " " << speed.value_or(-1);
  SearchConfig search;
  EXPECT_EQ(whisper_model_choice(search).id, "base");
}

TEST(WhisperEngine, AModelFileCountsOnlyAtItsPinnedSize) {
  ScratchDir dir;
  ScopedEnv env;
  // The model folder lies under the cache folder, so this moves it into the scratch folder, away
  // from models the user really has.
  env.set("XDG_CACHE_HOME", dir.path().string());
  const WhisperModel& tiny = *whisper_model_by_id("tiny");
  EXPECT_FALSE(whisper_model_present(tiny));
  const auto path = whisper_model_path(tiny);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, dir / "quendral" / "models" / "whisper" / "ggml-tiny.bin");
  std::filesystem::create_directories(path->parent_path());
  std::ofstream(*path).close();
  // Resizing fills the empty file with zero bytes, so it is the length that decides here: one byte
  // short does not count, the exact size does.
  std::filesystem::resize_file(*path, tiny.file.size - 1);
  EXPECT_FALSE(whisper_model_present(tiny));
  std::filesystem::resize_file(*path, tiny.file.size);
  EXPECT_TRUE(whisper_model_present(tiny));
}

TEST(WhisperEngine, EstimatesAndThreads) {
  SearchConfig search;
  // The estimate is length times speed: 3600 × 0.2 is 720, and 5 × 0.5 is 2.5, which becomes 3. A
  // negative speed gives 0 and not a huge unsigned number.
  EXPECT_EQ(estimate_transcription_time(search, 3600, 0.2), 720u);
  EXPECT_EQ(estimate_transcription_time(search, 5, 0.5), 3u) << "halves go up";
  EXPECT_EQ(estimate_transcription_time(search, 3600, -1.0), 0u);
  EXPECT_EQ(estimate_transcription_time(search, 3600, std::nullopt), std::nullopt) << "no speed figure yet";
  // Half the processors, at least 1 and at most 8: 32 would give 16 and is held to 8. An unknown
  // number counts as 2 threads.
  const std::pair<std::optional<unsigned>, unsigned> threads[] = {{4, 2}, {1, 1}, {32, 8}, {17, 8}, {std::nullopt, 2}};
  for (const auto& [processors, n] : threads) EXPECT_EQ(whisper_threads(processors), n);
}

TEST(WhisperOutput, SegmentLinesBecomeTranscriptLinesMovedByTheStart) {
  // The start is added to each segment's own time: 75 s + 600 s is 675 s, shown as 11:15.
  // Fractions are cut, so 9.9 becomes 0:09, and a negative time becomes 0:00. Of four fields the
  // last three count. Lines with no readable time, no closing bracket or no words are dropped, the
  // size marker among them.
  const std::tuple<std::string, std::uint64_t, std::string> cases[] = {
      {"[00:01:15.000 --> 00:01:20.500]   Hello there.", 600, "[11:15] Hello there."},
      {"[00:01:15.000 --> 00:01:20.500]   Hello there.", 3600, "[1:01:15] Hello there."},
      {"[00:00:01.000 --> 00:00:02.000]  hello\nquendral-wav 3200044\n[00:00:05.000 --> 00:00:06.000]\n"
       "[not a time] words\n  [00:00:09.900 --> 00:00:10.000] two  \r\n[00:00:03.000 no close",
       0, "[0:01] hello\n[0:09] two"},
      {"[5.5] short\n[+1:02] plus\n[1:2:3:4.0] more\n[-3.0] negative\n[a:1.0] bad", 0,
       "[0:05] short\n[1:02] plus\n[2:03:04] more\n[0:00] negative"},
      {"whisper_init: nothing here\n", 0, ""},
  };
  for (const auto& [output, start, lines] : cases) EXPECT_EQ(transcript_from_output(output, start), lines) << output;
}

TEST(WhisperOutput, ErrorLinesAndTheSizeMarker) {
  // Blank lines at the end are passed over and the line found is trimmed, carriage return
  // included.
  EXPECT_EQ(last_error_line("ffmpeg: one\nError: bad file  \r\n\n  \n"), "Error: bad file");
  EXPECT_EQ(last_error_line(" \n\n"), "");
  EXPECT_EQ(last_error_line("only"), "only");
  // The marker gives a size in bytes, 44 of them header and 32000 to the second: 19200044 − 44 is
  // 600 seconds. Part seconds are cut, and a size below the header gives 0. The marker counts only
  // on the first line and only with a clean number.
  const std::pair<const char*, std::optional<std::uint64_t>> markers[] = {
      {"quendral-wav 20000\n", 0},        {"quendral-wav 32044\r\n[00:00:00.000] hi", 1},
      {"quendral-wav +19200044", 600},    {"quendral-wav 40", 0},
      {"quendral-wav 12x", std::nullopt}, {"quendral-wav ", std::nullopt},
      {"[00:00:00.000] hi\nquendral-wav 64044", std::nullopt}};
  for (const auto& [output, seconds] : markers) EXPECT_EQ(wav_marker_seconds(output), seconds) << output;
}

TEST(TranscriptTexts, DurationsInWordsAndWhatThePeekShows) {
  // Below an hour, minutes are rounded up, so 61 s is 2 min and 3599 s is 60 min. From an hour on
  // they are cut: 3661 s is 1 h 1 min.
  const std::pair<std::uint64_t, const char*> words[] = {
      {0, "0 s"}, {59, "59 s"}, {60, "1 min"}, {61, "2 min"}, {3599, "60 min"}, {3600, "1 h 0 min"}, {3661, "1 h 1 min"}};
  for (const auto& [s, text] : words) EXPECT_EQ(render(format_duration_words(s)), text);

  // The fields are the text, whether the run is finished, whether it failed, and the seconds done.
  // After a failure the text is the reason; the seconds show only while the run goes on, 3725 as
  // 1:02:05.
  EXPECT_EQ(render(transcript_peek_message({"no sound", false, true, 0})), "Could not transcribe: no sound\n\n");
  EXPECT_EQ(render(transcript_peek_message({"[0:01] hi", true, false, 700})), "[0:01] hi\n");
  EXPECT_EQ(render(transcript_peek_message({"[0:01] hi", false, false, 3725})),
            "Transcribing: 1:02:05 done so far.\n\n[0:01] hi\n");
  EXPECT_EQ(render(transcript_peek_message({"", false, false, 65})), "Transcribing: 1:05 done so far.\n\n\n");
}

TEST(TranscriptTexts, ModelChoicesMarkTheRecommendedAndTheSlowOnes) {
  auto labels = [](std::optional<double> speed) {
    std::vector<std::string> out;
    for (const auto& row : whisper_model_choices(speed)) out.push_back(row.value + "=" + render(row.label));
    return out;
  };
  // Row 0 has an empty value, the same setting that leaves the model to the machine's speed.
  // Without a speed figure no model may be called slow.
  const auto unknown = labels(std::nullopt);
  ASSERT_EQ(unknown.size(), 5u);
  EXPECT_EQ(unknown[0], "=Chosen for this machine (Whisper base)");
  EXPECT_NE(unknown[2].find("base=Whisper base · "), std::string::npos);
  EXPECT_NE(unknown[2].find(" · recommended"), std::string::npos);
  for (const auto& row : unknown) EXPECT_EQ(row.find("slow here"), std::string::npos) << row;
  const auto slow = labels(0.1);
  EXPECT_NE(slow[4].find("large-v3-turbo=Whisper large-v3-turbo · "), std::string::npos);
  EXPECT_NE(slow[4].find(" · slow here"), std::string::npos);
  EXPECT_EQ(slow[1].find("slow here"), std::string::npos) << "tiny costs 0.128 here";
}

}  // namespace
}  // namespace quendral
