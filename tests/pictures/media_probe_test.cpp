/*
 * Checks the way from ffprobe's JSON answer to the rows shown for a video or sound file. The
 * parser and row tests feed in JSON text and need no tools. The RealFfmpeg tests make small files
 * with ffmpeg and are skipped where it is not installed. The container tests put a fake podman on
 * a PATH that holds nothing else, then read the calls it recorded to see what would have been run.
 */
#include "core/pictures/media_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/properties_job.h"
#include "core/config/preview_config.h"
#include "core/i18n/render.h"
#include "core/pictures/media_facts.h"
#include "core/platform/find_program.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

using testing::FakeRuntime;
using testing::ScopedEnv;
using testing::ScratchDir;

// ffprobe's answer with the streams given and a format object.
std::string probe_json(const std::string& streams, const std::string& format = "{}") {
  // The streams are pasted between the brackets as they stand, so several objects need their own
  // commas and an empty string gives an empty array.
  return R"({"streams": [)" + streams + R"(], "format": )" + format + "}";
}

std::vector<std::string> rendered(const std::vector<FactRow>& rows) {
  std::vector<std::string> out;
  for (const FactRow& row : rows) out.push_back(render(row.label) + ": " + render(row.value));
  return out;
}

TEST(MediaProbe, ReadsStreamsAndFormatTheWayTheFactsNeedThem) {
  // Five entries go in and four come out, as the cover picture is dropped. The last one is not an
  // object but keeps its place as a stream with empty fields, so the indexes below are 0 mp3, 1
  // h264, 2 the stream with the string "1", and 3 the plain string.
  auto probe = parse_probe_json(probe_json(
      R"({"codec_type": "audio", "codec_name": "mp3", "channels": 2, "sample_rate": "44100",
          "tags": {"language": "und"}},
         {"codec_type": "video", "codec_name": "mjpeg", "width": 500, "disposition": {"attached_pic": 1}},
         {"codec_type": "video", "codec_name": "h264", "width": 1920.0, "height": 1080,
          "avg_frame_rate": "30000/1001", "tags": {"language": "eng"}},
         {"codec_type": "video", "disposition": {"attached_pic": "1"}, "avg_frame_rate": "0/0", "width": -3},
         "not an object")",
      R"({"format_long_name": "QuickTime / MOV", "duration": "12.345000", "bit_rate": "-5"})"));
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->format_long_name, "QuickTime / MOV");
  EXPECT_DOUBLE_EQ(probe->duration, 12.345);
  // A negative rate counts as not known, which is 0, and does not wrap round to a huge unsigned
  // number.
  EXPECT_EQ(probe->bit_rate, 0u);
  // The cover picture (attached_pic exactly the number 1) is left out; "1"
  // as a string keeps its stream.
  ASSERT_EQ(probe->streams.size(), 4u);
  EXPECT_EQ(probe->streams[0].codec_name, "mp3");
  // "und" is the code for an undetermined language, so it is stored as no language at all.
  EXPECT_EQ(probe->streams[0].language, "");
  EXPECT_EQ(probe->streams[0].channels, 2u);
  // ffprobe writes some numbers as JSON strings, and these have to be read like numbers.
  EXPECT_EQ(probe->streams[0].sample_rate, 44100u);
  EXPECT_EQ(probe->streams[1].codec_name, "h264");
  EXPECT_EQ(probe->streams[1].width, 0u) << "a width written as a fraction does not count";
  EXPECT_EQ(probe->streams[1].height, 1080u);
  EXPECT_NEAR(probe->streams[1].avg_frame_rate, 29.97002997, 1e-6);
  EXPECT_EQ(probe->streams[1].language, "eng");
  // ffprobe gives 0/0 when it knows no frame rate. Dividing that would yield NaN, so the rate
  // stays 0.
  EXPECT_EQ(probe->streams[2].avg_frame_rate, 0);
  EXPECT_EQ(probe->streams[2].width, 0u);
  EXPECT_EQ(probe->streams[3].codec_type, "");
}

TEST(MediaProbe, AnAnswerWithoutAStreamsArrayIsNoProbe) {
  // In turn: no streams at all, streams that are not an array, a top level that is not an object,
  // JSON cut short, and empty text.
  for (const char* text : {R"({"format": {"duration": "3.0"}})", R"({"streams": {}})", "[]", "{", ""})
    EXPECT_FALSE(parse_probe_json(text)) << text;
  // Only the streams array is required. A format of the wrong type leaves its values at their
  // defaults.
  auto bare = parse_probe_json(R"({"streams": [], "format": 7})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->duration, 0);
  // A number too large for 64 bits stops at the maximum, because converting such a double directly
  // is undefined.
  EXPECT_EQ(parse_probe_json(R"({"streams": [], "format": {"bit_rate": 1e30}})")->bit_rate, UINT64_MAX);
}

TEST(MediaProbe, ContainerInputNamesKeepTheExtensionsLettersAndDigits) {
  // The name is "in" plus the last extension in lower case, without signs other than letters and
  // digits, and cut to eight characters: "thisisalong" becomes "thisisal". A dot in a folder name
  // or at the start of the name does not begin an extension, and when nothing is left of the
  // extension the dot goes too.
  const std::pair<const char*, const char*> cases[] = {
      {"film.MKV", "in.mkv"},  {"a.tar.gz", "in.gz"}, {"data.x_y-z", "in.xyz"}, {"photo.thisisalong", "in.thisisal"},
      {".profile", "in"},      {"README", "in"},      {"/a.b/c", "in"},         {"x.-_", "in"}};
  for (const auto& [path, name] : cases) EXPECT_EQ(container_input_name(path), name) << path;
}

TEST(MediaProbe, ClockTimesAreWholePartsJoinedBySixty) {
  // Each further part multiplies the sum so far by 60 and is added: 1:02:03 is (1 × 60 + 2) × 60 +
  // 3 = 3723. Parts may exceed 59, so 1:75 is 135. The long values sit at the limit:
  // 307445734561825860 × 60 is 15 below the 64-bit maximum, so :15 still fits and :16 has no
  // value.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"1:30", 90},   {"0:45", 45},       {"90", 90},          {"1:02:03", 3723},         {"1:75", 135},
      {"+5", 5},      {"1:2:3:4", 223384}, {"", std::nullopt}, {"1:", std::nullopt},      {":1", std::nullopt},
      {"1::2", std::nullopt}, {"-5", std::nullopt}, {"1.5", std::nullopt}, {"+", std::nullopt}, {"++5", std::nullopt},
      {"1 ", std::nullopt}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551615:0", std::nullopt},
      {"307445734561825860:15", UINT64_MAX}, {"307445734561825860:16", std::nullopt}};
  for (const auto& [text, seconds] : cases) EXPECT_EQ(parse_clock_time(text), seconds) << '"' << text << '"';
}

TEST(MediaFacts, LinesSayLengthPictureCodecsSoundSubtitlesAndBitRate) {
  struct Case {
    const char* streams;
    const char* format;
    std::vector<std::string> lines;
  };
  // Lengths round to the nearest second (59.5 gives 1:00, 3599.4 gives 59:59), while bit rates are
  // cut to whole kbps (2048999 gives 2048, 999 gives 0). One and two channels have names and other
  // counts are written as numbers. A value that is not known leaves out its row or its part of the
  // row, as with the channels of pcm.
  const Case cases[] = {
      {R"({"codec_type": "video", "codec_name": "h264", "width": 1920, "height": 1080, "avg_frame_rate": "30000/1001"},
          {"codec_type": "audio", "codec_name": "aac", "channels": 2, "tags": {"language": "eng"}},
          {"codec_type": "audio", "codec_name": "ac3", "channels": 6},
          {"codec_type": "subtitle", "codec_name": "subrip"}, {"codec_type": "subtitle"})",
       R"({"format_long_name": "Matroska / WebM", "duration": "59.5", "bit_rate": "2048999"})",
       {"Format: Matroska / WebM", "Length: 1:00", "Size in pixels: 1920 × 1080", "Video: h264, 29.97 fps",
        "Sound: aac, stereo (eng); ac3, 6 channels", "Subtitles: 2", "Bitrate: 2048 kbps"}},
      {R"({"codec_type": "video", "codec_name": "mpeg4", "avg_frame_rate": "0/0"},
          {"codec_type": "audio", "codec_name": "opus", "channels": 1}, {"codec_type": "audio", "codec_name": "pcm"})",
       R"({"duration": 3599.4, "bit_rate": 999})",
       {"Length: 59:59", "Video: mpeg4", "Sound: opus, mono; pcm", "Bitrate: 0 kbps"}},
      {R"({"codec_type": "video", "codec_name": "vp9", "width": 320, "height": 240, "avg_frame_rate": "24000/1001"})",
       R"({"duration": "3600"})", {"Length: 1:00:00", "Size in pixels: 320 × 240", "Video: vp9, 23.98 fps"}},
      {"", R"({"duration": "0.4"})", {"Length: 0:00"}},
      {"", "{}", {}},
  };
  for (const Case& c : cases) {
    auto probe = parse_probe_json(probe_json(c.streams, c.format));
    ASSERT_TRUE(probe) << c.streams;
    // Comparing whole lists also fixes the order of the rows and catches one too many.
    EXPECT_EQ(rendered(media_fact_rows(*probe)), c.lines) << c.format;
  }
}

TEST(MediaFacts, OnlyTheVideoAndSoundNamesOfTheListAreProbed) {
  for (const char* name : {"clip.MP4", "a.mkv", "talk.wma", "x.webm", "old.rmvb"})
    EXPECT_TRUE(is_media_facts_name(name)) << name;
  // Common sound formats are off the list although wma is on it, and "mp4" without a dot is a bare
  // name, not an extension.
  for (const char* name : {"song.mp3", "song.flac", "a.wav", "b.ogg", "c.m4a", "d.aac", "e.opus", "notes.txt", "mp4"})
    EXPECT_FALSE(is_media_facts_name(name)) << name;
}

class RealFfmpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests below may count on both
    // programs.
    if (!find_program("ffmpeg") || !find_program("ffprobe")) GTEST_SKIP() << "needs ffmpeg and ffprobe";
  }
  // A video made by ffmpeg's test source, with sound.
  std::filesystem::path make_clip(const std::string& name) {
    const auto clip = dir_ / name;
    // The output of the command is not looked at, so a caller has to check that the clip exists.
    // The path is quoted for the shell because a name may hold a space.
    testing::command_output("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=duration=3:size=320x240:rate=25 "
                            "-f lavfi -i sine=duration=3 -c:v libx264 -c:a aac -shortest " +
                            testing::single_quoted(clip) + " 2>&1");
    return clip;
  }
  ScratchDir dir_;
};

TEST_F(RealFfmpeg, PropertiesOfAVideoTellWhatFfprobeSaw) {
  const auto clip = make_clip("clip name.MP4");
  ASSERT_TRUE(std::filesystem::exists(clip));
  PreviewConfig preview = default_preview_config();
  auto props = std::get<ItemProperties>(read_item_properties(clip, preview));
  ASSERT_TRUE(props.fact_rows);
  const auto lines = rendered(*props.fact_rows);
  // Single lines are looked up because the container's name and the bit rate depend on the ffmpeg
  // that made the clip.
  for (const char* want : {"Length: 0:03", "Size in pixels: 320 × 240", "Video: h264, 25 fps", "Sound: aac, mono"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;

  // "off" for ffmpeg asks nothing, and a relative path is probed all the same.
  preview.tools["video"] = "off";
  EXPECT_FALSE(std::get<ItemProperties>(read_item_properties(clip, preview)).fact_rows);
  // The working folder belongs to the whole process. It is put back before the ASSERT below, since
  // a failing ASSERT leaves the test at once and would strand later tests in a folder that is
  // about to be deleted.
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  auto relative = probe_media_streams(default_preview_config(), "./" + clip.filename().string());
  std::filesystem::current_path(here);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->streams.size(), 2u);
}

TEST_F(RealFfmpeg, AFileOfAFormatOffTheListOrNotPlainIsNotRead) {
  // An image sequence format ffprobe knows but the list leaves out.
  const auto picture = dir_ / "frame.mkv";
  // The name promises a video, but the content is a single PNG picture, so the refusal has to come
  // from the format and not from the extension.
  testing::command_output("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=duration=1:size=32x32 -frames:v 1 "
                          "-f image2 -c:v png " + testing::single_quoted(picture) + " 2>&1");
  ASSERT_TRUE(std::filesystem::exists(picture));
  EXPECT_FALSE(probe_media_streams(default_preview_config(), picture.string()));
  // A device that never ends would keep a reader busy forever, so a path that is no plain file has
  // to be turned down.
  EXPECT_FALSE(probe_media_streams(default_preview_config(), "/dev/zero"));
  EXPECT_FALSE(probe_media_streams(default_preview_config(), ""));
}

TEST(MediaProbeContainer, AnImageNotOnTheMachineIsNeverPulledForAProbe) {
  ScratchDir dir;
  // Random bytes will do, as the fake runtime never decodes them. The shell command has to run
  // before PATH is narrowed, because head would not be found afterwards.
  testing::command_output("head -c 100 /dev/urandom > " + testing::single_quoted(dir / "clip.mp4"));
  // A failing "image" command means that the image is not on the machine, while "run" would
  // succeed if it were tried.
  FakeRuntime podman(dir.path(), "podman", {{"image", "exit 1"}, {"run", "exit 0"}});
  ScopedEnv env;
  env.set("PATH", dir.path().string());
  PreviewConfig preview = default_preview_config();
  preview.container = "podman";
  preview.images["ffmpeg"] = "docker.io/mwader/static-ffmpeg:latest";
  EXPECT_FALSE(probe_media_streams(preview, (dir / "clip.mp4").string()));
  // This proves that the probe got as far as asking for the image. Without it, the loop below
  // would also pass when podman was not called at all.
  EXPECT_FALSE(podman.calls_of("image").empty());
  for (const auto& call : podman.calls()) {
    ASSERT_FALSE(call.empty());
    EXPECT_NE(call.front(), "pull");
    EXPECT_NE(call.front(), "run");
  }
  // "local" with no ffprobe installed runs nothing at all.
  preview.tools["video"] = "local";
  // The recorded calls add up over the test, so the count before is compared with the count after.
  const auto before = podman.calls().size();
  EXPECT_FALSE(probe_media_streams(preview, (dir / "clip.mp4").string()));
  EXPECT_EQ(podman.calls().size(), before);
}

TEST(MediaProbeContainer, AProbeInTheImageSeesOnlyTheFileUnderItsInsideName) {
  ScratchDir dir;
  const std::string answer = R"({"streams": [{"codec_type": "audio", "codec_name": "flac"}]})";
  // Here "image" answers with an id, so the image counts as present, and "run" prints the JSON as
  // ffprobe in the container would.
  FakeRuntime podman(dir.path(), "podman",
                     {{"image", "echo 1234"}, {"run", "printf '%s' '" + answer + "'"}});
  testing::command_output("head -c 100 /dev/urandom > " + testing::single_quoted(dir / "Talk.FLAC"));
  ScopedEnv env;
  env.set("PATH", dir.path().string());
  PreviewConfig preview = default_preview_config();
  preview.container = "podman";
  preview.images["ffmpeg"] = "docker.io/mwader/static-ffmpeg:latest";
  preview.tools["video"] = "container";
  auto probe = probe_media_streams(preview, (dir / "Talk.FLAC").string());
  ASSERT_TRUE(probe);
  ASSERT_EQ(probe->streams.size(), 1u);
  const auto runs = podman.calls_of("run");
  ASSERT_EQ(runs.size(), 1u);
  // The options before the entry point are left out of the comparison. The 14 words are 3 for the
  // entry point and image, 10 from probe_arguments() and 1 for the file, so the number has to
  // change along with that list.
  std::vector<std::string> tail(runs[0].end() - 14, runs[0].end());
  std::vector<std::string> expected{"--entrypoint", "/ffprobe", "docker.io/mwader/static-ffmpeg:latest"};
  for (std::string& a : probe_arguments()) expected.push_back(a);
  // Talk.FLAC appears as in.flac, the name container_input_name gives it. The file: prefix makes
  // ffprobe take the rest as a path and not as some other protocol.
  expected.push_back("file:/src/in.flac");
  EXPECT_EQ(tail, expected);
}

}  // namespace
}  // namespace quendral
