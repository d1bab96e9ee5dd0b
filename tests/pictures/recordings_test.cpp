/*
 * Checks that a recording is known by its extension alone and that its length comes back in whole
 * seconds. The sound files are made by ffmpeg in a scratch folder, so the second test is skipped
 * where ffmpeg is not found.
 */
#include "core/pictures/recordings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/platform/find_program.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral {
namespace {

using testing::ScratchDir;

TEST(Recordings, RecordingsAreKnownByTheirExtension) {
  for (const char* name : {"talk.MP3", "a.m4b", "x.webm", "y.Opus", "z.aiff", "film.mkv"})
    EXPECT_TRUE(is_recording_file(name)) << name;
  for (const char* name : {"talk.mp3.txt", "README", ".flac", "a.ts", "b.mpeg", "c.mp", ".."})
    EXPECT_FALSE(is_recording_file(name)) << name;
}

TEST(Recordings, TheLengthIsWholeSecondsOfSoundOrNotKnown) {
  if (!find_program("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  ScratchDir dir;
  // The source goes into the command unquoted, so a case can add options after it, such as "-t
  // 2.9" or "-c:a aac"; only the output path is quoted.
  auto make = [&](const std::string& name, const std::string& source) {
    testing::command_output("ffmpeg -nostdin -loglevel error -f lavfi -i " + source + " " +
                            testing::single_quoted(dir / name));
    return (dir / name).string();
  };
  // Part seconds are cut off, not rounded: 2.9 gives 2.
  EXPECT_EQ(recording_duration(make("short.wav", "anullsrc=r=8000:cl=mono -t 2.9")), 2u);
  EXPECT_EQ(recording_duration(make("tone.mp3", "sine=duration=5")), 5u);
  EXPECT_EQ(recording_duration(make("tone.M4A", "sine=duration=4 -c:a aac")), 4u);
  // Half a second would be cut to 0, which is reported as not known.
  EXPECT_EQ(recording_duration(make("blip.wav", "anullsrc=r=8000:cl=mono -t 0.5")), std::nullopt);
  std::ofstream(dir / "empty.wav").close();
  EXPECT_EQ(recording_duration((dir / "empty.wav").string()), std::nullopt);
  EXPECT_EQ(recording_duration((dir / "missing.wav").string()), std::nullopt);
  EXPECT_EQ(recording_duration(dir.path().string()), std::nullopt) << "a folder";
}

}  // namespace
}  // namespace quendral
