#include "app/commands/media_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/commands/dispatch.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/shell/status_text.h"
#include "core/data/magick_policy.h"
#include "core/platform/find_program.h"
#include "core/zip/zip_directory.h"
#include "tests/support/properties_by_key.h"
#include "tests/support/shell_script.h"
#include "tests/commands/tool_commands_fixture.h"
#include "tests/tools/fake_runtime.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// ffprobe's answer for a video with one sound stream.
constexpr char kVideoWithSound[] =
    "echo '{\"streams\":[{\"codec_type\":\"video\",\"codec_name\":\"h264\"},"
    "{\"codec_type\":\"audio\",\"codec_name\":\"aac\"}],\"format\":{\"duration\":\"12.0\"}}'";
// Five minutes of it.
constexpr char kLongVideo[] =
    "echo '{\"streams\":[{\"codec_type\":\"video\",\"codec_name\":\"h264\"},"
    "{\"codec_type\":\"audio\",\"codec_name\":\"aac\"}],\"format\":{\"duration\":\"300.0\"}}'";
// Lasts as long as the first video but has no audio stream, which is what leads to "It has no
// sound to take".
constexpr char kVideoWithoutSound[] =
    "echo '{\"streams\":[{\"codec_type\":\"video\",\"codec_name\":\"h264\"}],\"format\":{\"duration\":\"12.0\"}}'";

// The stand-in ffmpeg: writes "sound" to its last argument less "file:".
constexpr char kWritesOutput[] = "for a in \"$@\"; do last=\"$a\"; done; printf 'sound' > \"${last#file:}\"";

// Holds the steps the tests share: ffmpeg() places the tools, choose() gets as far as the menu
// row, question() waits for the plan, and the base's enter() and finished() carry it through.
class MediaCommandsTest : public ToolCommandsTest {
 protected:
  void SetUp() override {
    ToolCommandsTest::SetUp();
    // With containers off, a tool can come only from the installed programs. The questions' "It
    // runs the installed ffmpeg" and the refusals' "containers are off" both rest on this.
    app.looks().config.preview.container = "off";
  }
  // Places ffprobe as well as ffmpeg, since a media job asks both. The caller gets ffmpeg, whose
  // calls the tests read; ffprobe stays in `prober`, and a second call swaps in another probe
  // answer, as the test with the silent video does.
  std::unique_ptr<testing::FakeRuntime> ffmpeg(const std::string& run, const std::string& probe = kVideoWithSound) {
    prober = std::make_unique<testing::FakeRuntime>(root / "bin", "ffprobe",
                                                     std::map<std::string, std::string>{{"*", probe}});
    return std::make_unique<testing::FakeRuntime>(root / "bin", "ffmpeg",
                                                  std::map<std::string, std::string>{{"*", run}});
  }
  // The action, the menu's row, and the question once the plan has come.
  void choose(Action action, char row) {
    run_action(app, action);
    // ASSERT leaves only this helper, not the test that called it, so the status line is printed
    // here: an action that finds nothing to work on gives its reason there and opens no menu.
    ASSERT_NE(modal_as<modal::Menu>(), nullptr) << app.input().status_line.value_or("");
    press(row);
  }
  // Gives the question's text, or the refusal's with "refused: " in front, so one comparison tells
  // the two apart. If neither comes, the failure is noted and the text is empty. It leaves the
  // dialog open, so calling it again, as some failure messages do, gives the same text.
  std::string question() {
    EXPECT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() || modal_as<modal::Message>(); }));
    if (const auto* ask = modal_as<modal::Confirmation>()) return ask->text;
    return modal_as<modal::Message>() ? "refused: " + modal_as<modal::Message>()->text : "";
  }
  // Replaces the whole field, the suggested text included, and then confirms. Nothing is typed key
  // by key, so this does not cover editing in the field.
  void type_into_prompt(const std::string& text) {
    auto* prompt = app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr;
    ASSERT_NE(prompt, nullptr);
    prompt->field = text;
    enter();
  }

  std::unique_ptr<testing::FakeRuntime> prober;
};

// The name t.mp3 is taken by a link to nothing. A check that follows links would call it free, and
// writing there would create nowhere.mp3 through the link. So the result has to move on to "t
// 2.mp3" and the link has to stay as it was.
TEST_F(MediaCommandsTest, ToMp3WritesBesideTheVideoPassingOverADanglingLink) {
  auto fake = ffmpeg(kWritesOutput);
  touch(left() / "t.mp4", "video");
  fs::create_symlink("nowhere.mp3", left() / "t.mp3");
  list_left("t.mp4");
  choose(Action::ConvertMedia, '2');
  EXPECT_EQ(question(), "Writes t 2.mp3 next to t.mp4. t.mp4 itself is not changed. It runs the installed ffmpeg.");
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made t 2.mp3");
  // The names come in byte order: the space (0x20) sorts before the dot (0x2E), so "t 2.mp3" is
  // ahead of "t.mp3".
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"t 2.mp3", "t.mp3", "t.mp4"}));
  EXPECT_EQ(fs::read_symlink(left() / "t.mp3"), "nowhere.mp3");
  std::ifstream made(left() / "t 2.mp3");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), "sound");

  const auto calls = fake->calls();
  ASSERT_EQ(calls.size(), 1u);
  const auto& call = calls[0];
  EXPECT_EQ(after(call, "-i"), "file:" + (left() / "t.mp4").string());
  // The first sound stream of the first input, so a video with several gives one of them.
  EXPECT_EQ(after(call, "-map"), "0:a:0");
  EXPECT_EQ(after(call, "-q:a"), "2");
  EXPECT_EQ(after(call, "-progress"), "pipe:2");
  EXPECT_EQ(after(call, "-protocol_whitelist"), "file");
  EXPECT_TRUE(holds(call, "-vn"));
  // Guards the next line: size() is unsigned, so on a shorter call the subtraction would wrap
  // round to a huge index.
  ASSERT_GE(call.size(), 2u);
  EXPECT_EQ(call[call.size() - 2], "-y");
  // The tool writes into a work folder in the cache, not beside the video. That is how a failed or
  // stopped run can leave nothing next to the input.
  EXPECT_TRUE(call.back().starts_with("file:" + (root / "cache" / "quendral" / "media").string())) << call.back();
  EXPECT_TRUE(call.back().ends_with("/out.mp3"));
  // The work folder went with the run.
  EXPECT_TRUE(fs::is_empty(root / "cache" / "quendral" / "media"));
}

TEST_F(MediaCommandsTest, TheSoundOnlyTakesItsCodecsExtensionAndAFileWithoutSoundIsRefused) {
  auto fake = ffmpeg(kWritesOutput);
  touch(left() / "v.mkv", "video");
  list_left("v.mkv");
  // The probe says the sound is AAC: the question names the file the job
  // writes, and passes over that name once it is taken.
  for (const char* made : {"v.audio.m4a", "v.audio 2.m4a"}) {
    // On the second turn v.audio.m4a is there from the first, so the number goes in front of the
    // last extension: "v.audio" + " 2" + ".m4a".
    choose(Action::ConvertMedia, '4');
    EXPECT_EQ(question(), std::string("Writes ") + made +
                              " next to v.mkv. v.mkv itself is not changed. It runs the installed ffmpeg.");
    enter();
    ASSERT_TRUE(finished());
    EXPECT_EQ(app.input().status_line, std::string("Made ") + made);
  }
  // The sound is taken over as it is, not encoded again, so the file's extension has to suit the
  // codec found: aac gives .m4a.
  EXPECT_EQ(after(fake->calls().at(0), "-c:a"), "copy");

  // Replaces both tools, so from here on the probe reports a video stream alone.
  auto silent = ffmpeg(kWritesOutput, kVideoWithoutSound);
  // An MP3's name does not depend on the codec, so the question can be asked without knowing about
  // the sound. The lack of it comes out in the report after the question is confirmed.
  choose(Action::ConvertMedia, '2');
  question();
  enter();
  ASSERT_TRUE(finished());
  const modal::Message* report = modal_as<modal::Message>();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->title, "Could not convert the file");
  EXPECT_TRUE(report->text.ends_with("\nv.mkv: It has no sound to take")) << report->text;
  // ffmpeg starts before the answer comes; what it made is dropped with its
  // work folder.
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"v.audio 2.m4a", "v.audio.m4a", "v.mkv"}));
  EXPECT_TRUE(fs::is_empty(root / "cache" / "quendral" / "media"));
}

TEST_F(MediaCommandsTest, TheSoundOfAVideoWhoseNameIsNotUtf8IsProbedInThatFile) {
  // ffprobe answers only for a file that is there.
  auto fake = ffmpeg(kWritesOutput, "for a in \"$@\"; do last=\"$a\"; done; [ -f \"${last#file:}\" ] || exit 1; " +
                                        std::string(kVideoWithSound));
  // The byte 0xED opens a three-byte UTF-8 sequence, but "p" cannot continue one, so the name is
  // not valid UTF-8. On screen that byte becomes U+FFFD (EF BF BD). If the shown name were handed
  // to ffprobe, the script's -f check would fail and no codec would be known.
  const std::string video = "cl\xedp.mkv";
  touch(left() / video, "video");
  list_left(video);
  choose(Action::ConvertMedia, '4');
  EXPECT_TRUE(question().starts_with("Writes cl\xEF\xBF\xBDp.audio.m4a next to cl\xEF\xBF\xBDp.mkv. ")) << question();
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made cl\xEF\xBF\xBDp.audio.m4a");
  EXPECT_EQ(after(fake->calls().at(0), "-c:a"), "copy");
  // On disk the result keeps the raw byte; the replacement character belongs to the shown text
  // alone.
  EXPECT_TRUE(fs::is_regular_file(left() / "cl\xedp.audio.m4a"));
}

// The status line shows its text's first line: a line feed in the name made
// is shown as its picture, so the whole name is said.
TEST_F(MediaCommandsTest, ANameWithALineFeedIsSaidWholeWhenMade) {
  auto fake = ffmpeg(kWritesOutput);
  touch(left() / "new\nline.mkv", "video");
  list_left("new\nline.mkv");
  choose(Action::ConvertMedia, '4');
  question();
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(status_line_text(app.input().status_line.value_or("")), "Made new\u240Aline.audio.m4a");
  // The file itself carries the real line feed. The picture character appears only in what the
  // status line says.
  EXPECT_TRUE(fs::is_regular_file(left() / "new\nline.audio.m4a"));
}

// The report leads with the reason in a line of its own and keeps the whole
// text under "Details:".
TEST_F(MediaCommandsTest, AFailedOrEmptyRunLeavesNothingBeside) {
  struct Case {
    // The script ffmpeg runs in this case.
    const char* run;
    // The report's first line, without the file's name.
    const char* lead;
    // How the report ends after "Details:", with the file's name in front.
    const char* says;
  };
  // For runs that exit with 0 and still leave no usable file: nothing at all, an empty file, or a
  // folder in its place. The exit status alone does not count as success.
  const char* const kNoResult = "The tool finished without producing a result.";
  const Case cases[] = {
      {"echo 'Invalid data found when processing input' >&2; exit 1", "Invalid data found when processing input",
       "t.mp4: Invalid data found when processing input"},
      // A tool that fails without a word: its status, whole.
      {"exit 3", "Failed (exit status: 3)", "t.mp4: Failed (exit status: 3)"},
      {"true", kNoResult, "t.mp4: The tool finished without producing a result."},
      // An empty file is none either.
      {"for a in \"$@\"; do last=\"$a\"; done; : > \"${last#file:}\"", kNoResult,
       "t.mp4: The tool finished without producing a result."},
      // A folder in the result's place is no result either.
      {"for a in \"$@\"; do last=\"$a\"; done; mkdir \"${last#file:}\"", kNoResult,
       "t.mp4: The tool finished without producing a result."},
  };
  for (const Case& c : cases) {
    auto fake = ffmpeg(c.run);
    touch(left() / "t.mp4", "video");
    list_left("t.mp4");
    // The report of the turn before is still open. Without this, modal_as<modal::Message>() could
    // find the old one.
    app.screens().modal.reset();
    choose(Action::ConvertMedia, '3');
    question();
    enter();
    ASSERT_TRUE(finished());
    const modal::Message* report = modal_as<modal::Message>();
    ASSERT_NE(report, nullptr) << c.run;
    EXPECT_EQ(report->text.substr(0, report->text.find('\n')), c.lead) << report->text;
    // Matching from "Details:" to the very end also shows that nothing follows the reason.
    EXPECT_TRUE(report->text.ends_with(std::string("Details:\n") + c.says)) << report->text;
    EXPECT_EQ(names_in_left(), std::vector<std::string>{"t.mp4"}) << c.run;
  }
}

TEST_F(MediaCommandsTest, TheActionPressedAgainStopsTheConversionAndNothingIsLeft) {
  // Writes half a result before it waits, so there is something to throw away when it is stopped.
  // The exec makes the sleep take the shell's place; ending the process then ends the sleep as
  // well and leaves no child running.
  auto fake = ffmpeg("for a in \"$@\"; do last=\"$a\"; done; printf 'half' > \"${last#file:}\"; exec sleep 30");
  touch(left() / "t.mp4", "video");
  list_left("t.mp4");
  choose(Action::ConvertMedia, '1');
  question();
  enter();
  // Waits until ffmpeg has really been called. Stopping any sooner could end the job before there
  // was a tool or half a file to clear away.
  ASSERT_TRUE(pump_until([&] { return fake->calls().size() == 1; }));
  EXPECT_TRUE(app.input().status_line.value_or("").starts_with("Converting t.mp4, ")) << *app.input().status_line;
  // Another media action stops it too, whichever started it.
  run_action(app, Action::EditPictures);
  // Read straight after the action, with no pumping between: the request is acknowledged at once,
  // and the final text comes when the run has ended.
  EXPECT_EQ(app.input().status_line, "Stopping…");
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Stopped: the file it was working on got no result");
  EXPECT_EQ(names_in_left(), std::vector<std::string>{"t.mp4"});
  EXPECT_TRUE(fs::is_empty(root / "cache" / "quendral" / "media"));
}

TEST_F(MediaCommandsTest, TheStatusShowsHowFarTheToolHasGotInTheProbedLength) {
  // ffmpeg at 6 of the 12 seconds that ffprobe, asked beside it, gives.
  auto fake = ffmpeg("while :; do echo out_time_us=6000000 >&2; sleep 0.05; done");
  touch(left() / "t.mp4", "video");
  list_left("t.mp4");
  choose(Action::ConvertMedia, '2');
  question();
  enter();
  // 6000000 microseconds are 6 seconds, and 6 of the probed 12.0 make 50 %.
  ASSERT_TRUE(pump_until([&] { return app.input().status_line.value_or("").find(" · 50 % · ") != std::string::npos; }))
      << app.input().status_line.value_or("");
  EXPECT_TRUE(app.input().status_line->starts_with("Converting t.mp4, ")) << *app.input().status_line;
  run_action(app, Action::ConvertMedia);
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Stopped: the file it was working on got no result");
  EXPECT_EQ(names_in_left(), std::vector<std::string>{"t.mp4"});
}

// Uses the five-minute video, because a start of 1:30 lies past the end of the 12-second one and
// would be refused.
TEST_F(MediaCommandsTest, AClipAsksForItsStartAndLength) {
  auto fake = ffmpeg(kWritesOutput, kLongVideo);
  touch(left() / "video.MKV", "video");
  list_left("video.MKV");
  choose(Action::ConvertMedia, '5');
  // Points into the modal on screen, so it is read only before the loop, where choose() puts other
  // modals in its place.
  const auto* prompt = app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr;
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->title, "A clip…");
  EXPECT_EQ(prompt->field, "0:00 0:30");
  // In turn: no length, a length of zero, a negative one, words that are no times, and a third
  // value too many.
  for (const char* bad : {"1:30", "1:30 0", "1:30 -5", "a b", "1:30 0:45 1"}) {
    type_into_prompt(bad);
    EXPECT_EQ(app.input().status_line, "Type the start and the length, such as 1:30 0:45") << bad;
    // Opens the prompt again for the next text; after the last bad one it leaves a prompt up for
    // the good one.
    choose(Action::ConvertMedia, '5');
  }
  type_into_prompt("1:30 0:45");
  // The result's extension is in small letters although the input's is MKV, and ".clip" keeps its
  // name apart from the input's.
  EXPECT_EQ(question(),
            "Writes video.clip.mkv next to video.MKV. video.MKV itself is not changed. It runs the installed ffmpeg.");
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made video.clip.mkv");
  const auto call = fake->calls().at(0);
  // 1:30 is 1 × 60 + 30 = 90 seconds, and 0:45 is 45.
  EXPECT_EQ(after(call, "-ss"), "90");
  EXPECT_EQ(after(call, "-t"), "45");
  EXPECT_EQ(after(call, "-c"), "copy");
}

// Only the start is held against the length. 0:12 is refused because the recording ends right
// there, while 0:11 with five seconds is made although 11 + 5 = 16 runs past the 12.
TEST_F(MediaCommandsTest, AClipFromTheRecordingsEndOnIsRefusedBeforeTheToolRuns) {
  struct Case {
    const char* times;
    const char* says;  // empty: made
  };
  // The probe gives 12 seconds.
  const Case cases[] = {
      {"0:12 0:05", "video.mkv: The clip starts at 0:12, past the end of the recording, which lasts 0:12"},
      {"9:00 0:05", "video.mkv: The clip starts at 9:00, past the end of the recording, which lasts 0:12"},
      {"0:11 0:05", ""},
  };
  for (const Case& c : cases) {
    auto fake = ffmpeg(kWritesOutput);
    // A clip left by an earlier turn would push the name on to "video.clip 2.mkv". Removing a file
    // that is not there is no error.
    fs::remove(left() / "video.clip.mkv");
    touch(left() / "video.mkv", "video");
    list_left("video.mkv");
    app.screens().modal.reset();
    choose(Action::ConvertMedia, '5');
    type_into_prompt(c.times);
    question();
    enter();
    ASSERT_TRUE(finished()) << c.times;
    if (*c.says == '\0') {
      EXPECT_EQ(app.input().status_line, "Made video.clip.mkv");
      EXPECT_EQ(fake->calls().size(), 1u);
      continue;
    }
    const modal::Message* report = modal_as<modal::Message>();
    ASSERT_NE(report, nullptr) << c.times;
    EXPECT_EQ(report->title, "Could not convert the file");
    EXPECT_TRUE(report->text.ends_with(c.says)) << report->text;
    // Unlike the check for sound, which runs beside ffmpeg, this one has to finish first: no call
    // may have been made.
    EXPECT_TRUE(fake->calls().empty()) << c.times;
    EXPECT_EQ(names_in_left(), std::vector<std::string>{"video.mkv"}) << c.times;
  }
}

TEST_F(MediaCommandsTest, OnlyFilesOfTheKindAreTaken) {
  touch(left() / "notes.txt");
  // A folder with a video's extension, so that going by the name alone would be caught here.
  fs::create_directories(left() / "film.mp4");
  list_left("notes.txt", {"notes.txt", "film.mp4"});
  const std::pair<Action, const char*> cases[] = {
      {Action::ConvertMedia, "No video or sound here: Convert video or audio works on video and audio files"},
      {Action::EditPictures, "No picture here: Convert or edit pictures works on photos and other pictures"},
      {Action::ExportModel, "No OpenSCAD model here: Export 3D model works on .scad files"},
  };
  for (const auto& [action, says] : cases) {
    run_action(app, action);
    EXPECT_EQ(app.input().status_line, says);
    // The refusal stands in the status line alone; no menu opens for an action that has nothing to
    // work on.
    EXPECT_FALSE(app.screens().modal);
  }
}

// Runs the real OpenSCAD, so it is skipped on a machine that has none.
TEST_F(MediaCommandsTest, AModelExportedAsStlByOpenScad) {
  if (!find_program("openscad")) GTEST_SKIP() << "no openscad here";
  // The cube has 6 faces of 2 triangles. A binary STL holds 80 bytes of header, 4 of count and 50
  // for each triangle: 80 + 4 + 12 × 50 = 684, the size expected below. A text STL would have
  // another size.
  touch(left() / "cube.scad", "cube(10);\n");
  // A flat shape, which STL cannot hold.
  touch(left() / "flat.scad", "square(10);\n");
  list_left("cube.scad");
  choose(Action::ExportModel, '1');
  EXPECT_EQ(question(),
            "Writes cube.stl next to cube.scad. cube.scad itself is not changed. It runs the installed OpenSCAD.");
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made cube.stl");
  // Twelve triangles, binary.
  EXPECT_EQ(fs::file_size(left() / "cube.stl"), 684u);

  list_left("flat.scad");
  choose(Action::ExportModel, '1');
  question();
  enter();
  ASSERT_TRUE(finished());
  const modal::Message* report = modal_as<modal::Message>();
  ASSERT_NE(report, nullptr);
  // The line feeds on both sides check that the reason has a line to itself in the report.
  EXPECT_NE(report->text.find("\nflat.scad: This model is flat (2D): STL and 3MF need a 3D one.\n"), std::string::npos)
      << report->text;
  EXPECT_FALSE(fs::exists(left() / "flat.stl"));
}

class KicadCommandsTest : public MediaCommandsTest {
 protected:
  // A stand-in kicad-cli: writes into the "-o" target what a run of its
  // subcommand would, and notes every call.
  std::unique_ptr<testing::FakeRuntime> kicad_cli(const fs::path& folder = {}) {
    // Takes the argument after "-o" as the target, then chooses by the second and third arguments,
    // the first being "pcb" or "sch". For Gerbers and drill files the target ends in a slash, so
    // names are simply appended. For SVG it may be a folder, which gets two sheets, or a file. The
    // parts are written out of order ("sub" before "a", "b-" before "B-"), so a sorted zip shows
    // that the packing did the sorting.
    const std::string body =
        "prev=''; out=''; for a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; prev=\"$a\"; done; "
        "case \"$2 $3\" in "
        "'export gerbers') printf 'top' > \"${out}b-F_Cu.gtl\"; printf 'edge' > \"${out}B-Edge_Cuts.gm1\" ;; "
        "'export drill') printf 'holes' > \"${out}b.drl\" ;; "
        "'export svg') if [ -d \"$out\" ]; then printf 's2' > \"$out/sub.svg\"; printf 's1' > \"$out/a.svg\"; "
        "else printf '<svg/>' > \"$out\"; fi ;; "
        "*) printf 'made' > \"$out\" ;; esac";
    return std::make_unique<testing::FakeRuntime>(folder.empty() ? root / "bin" : folder, "kicad-cli",
                                                  std::map<std::string, std::string>{{"*", body}});
  }
};

TEST_F(KicadCommandsTest, GerbersAreOneFlatZipInByteOrderDatedThe1980s) {
  auto fake = kicad_cli();
  touch(left() / "b.kicad_pcb", "(kicad_pcb)");
  list_left("b.kicad_pcb");
  choose(Action::ExportKicad, '4');
  EXPECT_EQ(question(),
            "Writes b.gerbers.zip next to b.kicad_pcb. b.kicad_pcb itself is not changed. It runs the installed KiCad.");
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made b.gerbers.zip");
  Result<std::vector<ZipMember>> members = read_zip_directory(left() / "b.gerbers.zip", 100);
  ASSERT_TRUE(members) << members.error().debug_text();
  std::vector<std::string> names;
  for (const ZipMember& m : *members) {
    names.push_back(m.name);
    // A DOS date packs the years since 1980, the month and the day: 0 × 512 + 1 × 32 + 1 = 33. The
    // time of the run does not enter the zip.
    EXPECT_EQ(m.dos_date, 33u) << m.name;  // 1980-01-01
    EXPECT_EQ(m.dos_time, 0u) << m.name;
    // Method 8 is deflate.
    EXPECT_EQ(m.method, 8u) << m.name;
  }
  // Byte order, not the alphabet's: "B" (0x42) comes before "b" (0x62), then "-" (0x2D) before "."
  // (0x2E). The names carry no folder.
  EXPECT_EQ(names, (std::vector<std::string>{"B-Edge_Cuts.gm1", "b-F_Cu.gtl", "b.drl"}));
  // Unpacks with the system's unzip, so the data is checked by a reader other than the program's
  // own.
  EXPECT_EQ(testing::command_output("unzip -p " + testing::single_quoted(left() / "b.gerbers.zip") + " b.drl"), "holes");

  const auto calls = fake->calls();
  // One zip takes two runs, the copper and outline layers first and the drill holes second.
  ASSERT_EQ(calls.size(), 2u);
  const std::string parts = (root / "cache" / "quendral" / "media").string();
  EXPECT_EQ(std::vector<std::string>(calls[0].begin(), calls[0].begin() + 4),
            (std::vector<std::string>{"pcb", "export", "gerbers", "--board-plot-params"}));
  EXPECT_TRUE(after(calls[0], "-o").ends_with("/parts/"));
  EXPECT_EQ(calls[0].back(), (left() / "b.kicad_pcb").string());
  EXPECT_EQ(std::vector<std::string>(calls[1].begin(), calls[1].begin() + 3),
            (std::vector<std::string>{"pcb", "export", "drill"}));
}

// Checks the start of the call for each target, up to "-o", and the name made. Row 2 differs by
// input: a schematic may have several sheets and becomes a zip of them, while a board gives a
// single SVG.
TEST_F(KicadCommandsTest, EveryTargetsArgumentsAndWhatDoesNotFit) {
  struct Case {
    const char* file;
    char row;
    std::vector<std::string> head;  // the call up to "-o"
    const char* made;
  };
  const Case cases[] = {
      {"s.kicad_sch", '1', {"sch", "export", "pdf"}, "s.pdf"},
      {"s.kicad_sch", '2', {"sch", "export", "svg"}, "s.svg.zip"},
      {"b.kicad_pcb", '2', {"pcb", "export", "svg", "--layers", "F.Cu,B.Cu,F.Silkscreen,Edge.Cuts", "--mode-single"},
       "b.svg"},
      {"s.kicad_sch", '3', {"sch", "export", "bom"}, "s.bom.csv"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root / "bin");
    fs::create_directories(root / "bin");
    auto fake = kicad_cli();
    // Removes the folder itself and not just its files, so touch() has to bring it back before the
    // file can be listed.
    fs::remove_all(left());
    touch(left() / c.file, "(kicad)");
    list_left(c.file);
    app.screens().modal.reset();
    choose(Action::ExportKicad, c.row);
    const std::string asked = question();
    ASSERT_TRUE(asked.starts_with("Writes " + std::string(c.made) + " next to " + c.file + ".")) << asked;
    enter();
    ASSERT_TRUE(finished());
    EXPECT_EQ(app.input().status_line, std::string("Made ") + c.made) << c.made;
    const auto calls = fake->calls();
    ASSERT_EQ(calls.size(), 1u) << c.made;
    EXPECT_EQ(std::vector<std::string>(calls[0].begin(), calls[0].begin() + c.head.size()), c.head) << c.made;
    EXPECT_EQ(calls[0].back(), (left() / c.file).string());
    // Made into a string first, because == on two char pointers would compare addresses.
    if (std::string(c.made) == "s.svg.zip") {
      // The sheets packed in name order.
      Result<std::vector<ZipMember>> sheets = read_zip_directory(left() / c.made, 100);
      ASSERT_TRUE(sheets);
      ASSERT_EQ(sheets->size(), 2u);
      EXPECT_EQ((*sheets)[0].name, "a.svg");
      EXPECT_EQ((*sheets)[1].name, "sub.svg");
    }
  }
  // A board has no bill of materials: the menu offers it, the job says why.
  fs::remove_all(left());
  touch(left() / "b.kicad_pcb", "(kicad)");
  list_left("b.kicad_pcb");
  app.screens().modal.reset();
  run_action(app, Action::ExportKicad);
  // The refusal comes in the status line straight after the key, so there is no question to wait
  // for and choose() and question() are not used together here.
  press('3');
  EXPECT_EQ(app.input().status_line,
            "No KiCad schematic or board here: Export from KiCad works on .kicad_sch and .kicad_pcb files");
}

TEST_F(KicadCommandsTest, WithoutKicadCliAndWithoutContainersTheRefusalSaysWhatIsMissing) {
  // A real kicad-cli would be found and lead to a question where the test expects a refusal.
  if (find_program("kicad-cli")) GTEST_SKIP() << "kicad-cli is installed here";
  touch(left() / "b.kicad_pcb", "(kicad_pcb)");
  list_left("b.kicad_pcb");
  choose(Action::ExportKicad, '1');
  const std::string said = question();
  EXPECT_TRUE(said.starts_with("refused: Exporting from KiCad needs KiCad's kicad-cli. ")) << said;
  EXPECT_NE(said.find("containers are off (Settings → Previews → Container runtime)."), std::string::npos) << said;
  EXPECT_EQ(names_in_left(), std::vector<std::string>{"b.kicad_pcb"});
}

class GeodataCommandsTest : public MediaCommandsTest {
 protected:
  // Stand-ins of the GDAL programs: gdalinfo says its `version`, ogrinfo
  // answers `layers` (its JSON), ogr2ogr writes what it is asked to (the
  // argument after "RFC7946=YES" or the one after the driver's options).
  void gdal(const std::string& version, const std::string& layers, const fs::path& folder = {}) {
    const fs::path bin = folder.empty() ? root / "bin" : folder;
    gdalinfo = std::make_unique<testing::FakeRuntime>(
        bin, "gdalinfo", std::map<std::string, std::string>{{"--version", "echo '" + version + "'"}});
    // The JSON goes between single quotes in the script, so neither it nor the version may contain
    // one.
    ogrinfo = std::make_unique<testing::FakeRuntime>(bin, "ogrinfo",
                                                     std::map<std::string, std::string>{{"*", "echo '" + layers + "'"}});
    // Looks at every argument, since the target's place in the call varies. A target under a
    // "part" name gets a GeoJSON of one feature, and one named "out." gets plain text. The input
    // also ends in .gpkg but fits neither inner pattern, so it is left as it is. The feature's
    // properties are null, so tagging it with its layer has to create the object first.
    const std::string writes =
        "n=$#; i=0; for a in \"$@\"; do i=$((i+1)); case \"$a\" in *.geojson|*.shp.zip|*.gpkg|*.kml|*.gpx) "
        "case \"$a\" in */part*) printf '{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
        "\"properties\":null,\"geometry\":null}]}' > \"$a\";; */out.*) printf 'shapes' > \"$a\";; esac;; esac; done";
    ogr2ogr = std::make_unique<testing::FakeRuntime>(bin, "ogr2ogr", std::map<std::string, std::string>{{"*", writes}});
  }
  // Members, so that they outlast gdal() and a test can read what ogr2ogr was called with.
  std::unique_ptr<testing::FakeRuntime> gdalinfo, ogrinfo, ogr2ogr;
};

constexpr char kOneLayer[] =
    R"({"driverLongName":"GeoPackage","layers":[{"name":"Stra\u00dfen 2024","featureCount":3,"geometryFields":[{"type":"LineString"}]}]})";
// The middle layer's name begins with a dash and would look like an option on a command line.
constexpr char kTwoLayers[] =
    R"({"driverLongName":"GeoPackage","layers":[{"name":"roads","featureCount":3,"geometryFields":[{"type":"LineString"}]},)"
    R"({"name":"-x","featureCount":1,"geometryFields":[{"type":"Point"}]},)"
    R"({"name":"wells","featureCount":2,"geometryFields":[{"type":"Point"}]}]})";

TEST_F(GeodataCommandsTest, AOneLayerGeoPackageBecomesAShapefileUnderAPlainLayerName) {
  gdal("GDAL 3.8.4, released 2024/02/08", kOneLayer);
  touch(left() / "roads.gpkg", "gpkg");
  list_left("roads.gpkg");
  choose(Action::ConvertGeodata, '3');
  EXPECT_EQ(question(),
            "Writes roads.shp.zip next to roads.gpkg. roads.gpkg itself is not changed. It runs the installed GDAL.");
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made roads.shp.zip");
  const auto calls = ogr2ogr->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(after(calls[0], "-f"), "ESRI Shapefile");
  EXPECT_EQ(after(calls[0], "-if"), "GPKG");
  EXPECT_EQ(after(calls[0], "-nln"), "Stra_en_2024");
  EXPECT_EQ(calls[0].back(), (left() / "roads.gpkg").string());

  // Shapes never become a picture.
  choose(Action::ConvertGeodata, '7');
  question();
  enter();
  ASSERT_TRUE(finished());
  ASSERT_NE(modal_as<modal::Message>(), nullptr);
  EXPECT_TRUE(modal_as<modal::Message>()->text.ends_with(
      "roads.gpkg: Only a GeoTIFF or a GeoPackage of pictures becomes a GeoTIFF or a PNG."))
      << modal_as<modal::Message>()->text;
}

TEST_F(GeodataCommandsTest, LayersOfFeaturesBecomeOneGeoJsonEachFeatureTaggedWithItsLayer) {
  gdal("GDAL 3.8.4, released 2024/02/08", kTwoLayers);
  touch(left() / "map.gpkg", "gpkg");
  list_left("map.gpkg");
  choose(Action::ConvertGeodata, '2');
  question();
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made map.geojson");
  std::ifstream in(left() / "map.geojson");
  // The layer's name lands in properties that were null in the part, and the keys of each object
  // come out sorted by name.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            R"({"features":[{"geometry":null,"properties":{"layer":"roads"},"type":"Feature"},)"
            R"({"geometry":null,"properties":{"layer":"wells"},"type":"Feature"}],"type":"FeatureCollection"})");
  // The layer named "-x" was never handed over as an argument.
  const auto calls = ogr2ogr->calls();
  // One call for each layer handed over, two for the three listed, with the layer's name as the
  // last argument.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].back(), "roads");
  EXPECT_EQ(calls[1].back(), "wells");
}

TEST_F(GeodataCommandsTest, AnInstalledGdalTooOldIsRefusedWithItsVersion) {
  gdal("GDAL 3.6.2, released 2023/01/02", kOneLayer);
  touch(left() / "roads.gpkg", "gpkg");
  list_left("roads.gpkg");
  choose(Action::ConvertGeodata, '1');
  EXPECT_EQ(question(),
            "refused: GDAL 3.6.2 is installed, too old for this: it needs GDAL 3.7 or newer.\n\nSettings: F12 → Previews");
  // The version is checked while the plan is made, so the refusal takes the question's place and
  // nothing is converted.
  EXPECT_TRUE(ogr2ogr->calls().empty());
}

// A stand-in podman whose "run" is the container as its tool sees it: an
// argument under a mount becomes the host's path there, one under the
// input's mount that is not there fails as the tool would, and the
// entrypoint is the stand-in of that name in `inside`.
std::unique_ptr<testing::FakeRuntime> container_seen_from_inside(const fs::path& folder, const fs::path& inside) {
  // Works in three steps. It reads the --mount values, keeping the source mounted at /out apart
  // from the input's. It skips to --entrypoint, notes the program and drops three words: the
  // option, the program and the image. Then it rewrites the arguments: the loop's list is fixed at
  // its start, and each turn appends the rewritten argument and shifts the first one off, so a
  // full round leaves them all in order. With a mount at /src/fa.gpkg, that argument becomes the
  // host file's path.
  const std::string run =
      "src=''; at=''; out=''; prev=''; "
      "for a in \"$@\"; do if [ \"$prev\" = --mount ]; then "
      "s=\"${a#*source=}\"; s=\"${s%%\\\",target=*}\"; t=\"${a#*,target=}\"; t=\"${t%%,*}\"; "
      "if [ \"$t\" = /out ]; then out=\"$s\"; else at=\"$t\"; src=\"$s\"; fi; fi; prev=\"$a\"; done; "
      "while [ \"$1\" != --entrypoint ]; do shift; done; program=\"$2\"; shift 3; "
      "for a in \"$@\"; do case \"$a\" in \"$at\"|\"$at\"/*) a=\"$src${a#\"$at\"}\"; "
      "[ -e \"$a\" ] || { echo \"$a: No such file or directory\" >&2; exit 1; };; "
      "/out/*) a=\"$out${a#/out}\";; esac; set -- \"$@\" \"$a\"; shift; done; "
      "exec '" + inside.string() + "/'\"$program\" \"$@\"";
  // Answers the podman subcommands "image", "run" and "kill"; the conversion itself happens in
  // "run".
  return std::make_unique<testing::FakeRuntime>(
      folder, "podman", std::map<std::string, std::string>{{"image", "echo 1000"}, {"run", run}, {"kill", "true"}});
}

TEST_F(GeodataCommandsTest, InAContainerAToolFindsAFileWhoseNameIsNotUtf8) {
  const fs::path inside = root / "inside";
  fs::create_directories(inside);
  auto podman = container_seen_from_inside(root / "bin", inside);
  gdal("GDAL 3.8.4, released 2024/02/08", kOneLayer, inside);
  // Writes what it is asked to write ("-o").
  const std::string writes_o =
      "prev=''; for a in \"$@\"; do if [ \"$prev\" = -o ]; then printf 'made' > \"$a\"; fi; prev=\"$a\"; done";
  testing::FakeRuntime openscad(inside, "openscad", {{"*", writes_o}});
  testing::FakeRuntime kicad(inside, "kicad-cli", {{"*", writes_o}});
  auto& preview = app.looks().config.preview;
  preview.container = "podman";
  // Set as well as the runtime, so that a tool installed on the machine is not taken before the
  // container.
  preview.prefer = "container";
  for (const char* tool : {"gdal", "openscad", "kicad"})
    preview.images[tool] = std::string("example.org/") + tool + ":1";
  struct Case {
    // The names hold single bytes above 0x7F that are not valid UTF-8. Some literals are split
    // because a hex escape takes every hex digit that follows: in "\xf6" "ads" the "ad" would
    // otherwise join the number.
    std::string input;
    Action action;
    char row;
    std::string made;
  };
  // A shapefile, a model and a schematic are seen with their folder, which
  // holds what they refer to; a GeoPackage alone, under a plain name.
  const Case cases[] = {
      {"r\xf6" "ads.shp", Action::ConvertGeodata, '1', "r\xf6" "ads.gpkg"},
      {"w\xfcrfel.scad", Action::ExportModel, '1', "w\xfcrfel.stl"},
      {"pl\xe4ne.kicad_sch", Action::ExportKicad, '1', "pl\xe4ne.pdf"},
      {"stra\xdf" "en.gpkg", Action::ConvertGeodata, '2', "stra\xdf" "en.geojson"},
  };
  for (const Case& c : cases) {
    touch(left() / c.input, "data");
    list_left(c.input);
    app.screens().modal.reset();
    choose(c.action, c.row);
    question();
    enter();
    ASSERT_TRUE(finished()) << c.made;
    // gtest evaluates the streamed text only when the check fails, which is when there is a
    // message to read, so the pointer is not null there.
    EXPECT_FALSE(modal_as<modal::Message>()) << modal_as<modal::Message>()->text;
    EXPECT_TRUE(fs::is_regular_file(left() / c.made)) << c.made;
  }
  // The last run belongs to the last case, the GeoPackage, so the order of the cases matters here.
  // The file is mounted by itself under a name whose odd byte became an underscore, while the
  // source keeps the real byte. The quotes stand around the whole source field.
  EXPECT_EQ(after(podman->calls_of("run").back(), "--mount"),
            "type=bind,\"source=" + (left() / "stra\xdf" "en.gpkg").string() + "\",target=/src/fstra_en.gpkg,readonly");
  // The shapefile's facts in its properties are asked of the same container.
  const std::string facts = testing::properties_by_key(left(), cases[0].input, app.looks().config);
  EXPECT_TRUE(testing::line_starting(facts, "Format").ends_with(" GeoPackage")) << facts;
}

class PictureCommandsTest : public MediaCommandsTest {
 protected:
  // A stand-in magick that notes its folder and the policy it was given and
  // writes its last argument.
  std::unique_ptr<testing::FakeRuntime> magick(const std::string& run = kMagickWrites) {
    return std::make_unique<testing::FakeRuntime>(root / "bin", "magick",
                                                  std::map<std::string, std::string>{{"*", run}});
  }
  // Notes the folder, the policy path and the listing before it writes the picture, so the listing
  // does not show the result. "$0" is the script's own path, which puts the notes at
  // bin/magick.seen. magick() can use this as its default although it is declared later, as
  // default arguments are looked up in the complete class.
  static constexpr char kMagickWrites[] =
      "for a in \"$@\"; do last=\"$a\"; done; { pwd; echo \"$MAGICK_CONFIGURE_PATH\"; ls; } > \"$0.seen\"; "
      "printf 'picture' > \"$last\"";
  // First the work folder, then the policy path, then one line for each name in the folder. It is
  // empty if magick never ran, so a caller has to check the size before it indexes.
  std::vector<std::string> seen() const {
    std::vector<std::string> lines;
    std::ifstream in(root / "bin" / "magick.seen");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(PictureCommandsTest, SmallerAsksForTheSideAndRunsUnderThePolicyOnPlainNames) {
  auto fake = magick();
  touch(left() / "photo.HEIC", "heic");
  list_left("photo.HEIC");
  choose(Action::EditPictures, '4');
  const auto* prompt = app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr;
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->field, "1600");
  // 15 and 32769 lie just outside the two ends of the range; the others are a number with a unit,
  // an empty field and a negative number.
  for (const char* bad : {"15", "32769", "12px", "", "-800"}) {
    type_into_prompt(bad);
    EXPECT_EQ(app.input().status_line, "Type the longest side in pixels, from 16 to 32768") << bad;
    choose(Action::EditPictures, '4');
  }
  // Spaces around the number and a plus sign are accepted and read as 800.
  type_into_prompt(" +800 ");
  EXPECT_EQ(question(),
            "Writes photo.resized.jpg next to photo.HEIC. photo.HEIC itself is not changed. It runs the installed "
            "ImageMagick.");
  enter();
  ASSERT_TRUE(finished());
  EXPECT_EQ(app.input().status_line, "Made photo.resized.jpg");
  const auto call = fake->calls().at(0);
  // A box of 800 by 800 that the picture has to fit into, keeping its shape. The ">" shrinks
  // larger pictures and leaves smaller ones at their size.
  EXPECT_EQ(after(call, "-resize"), "800x800>");
  EXPECT_EQ(after(call, "-quality"), "92");
  // The picture goes in under a plain name, not its own, so nothing in the user's file name
  // reaches ImageMagick's reading of arguments. The [0] takes the first image of a file that holds
  // several.
  EXPECT_TRUE(holds(call, "in.heic[0]"));
  EXPECT_EQ(call.back(), "out.jpg");
  // It ran in its work folder, seeing only the linked input, with the
  // program's policy.
  const auto lines = seen();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with((root / "cache" / "quendral" / "media").string())) << lines[0];
  // MAGICK_CONFIGURE_PATH names the folder in which ImageMagick looks for policy.xml.
  EXPECT_EQ(lines[1], (root / "cache" / "quendral" / "magick").string());
  EXPECT_EQ(lines[2], "in.heic");
  std::ifstream policy(root / "cache" / "quendral" / "magick" / "policy.xml");
  // The policy on disk has to be the program's text to the byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(policy), {}), magick_policy_text());
}

TEST_F(PictureCommandsTest, AFormatImageMagickCannotReadIsNamed) {
  // The run of quotes after HEIC closes the shell's single quotes, adds one literal quote and
  // opens them again, so the message ends as ImageMagick's own would.
  auto fake = magick("echo 'magick: no decode delegate for this image format `HEIC'\"'\"' @ error/constitute.c' >&2; exit 1");
  touch(left() / "photo.heic", "heic");
  list_left("photo.heic");
  choose(Action::EditPictures, '1');
  question();
  enter();
  ASSERT_TRUE(finished());
  const modal::Message* report = modal_as<modal::Message>();
  ASSERT_NE(report, nullptr);
  // The advice comes first and the tool's own words follow, so its message is not lost.
  EXPECT_NE(report->text.find(
      "\nphoto.heic: This ImageMagick cannot read .heic files. Install ImageMagick with that format (HEIC needs "
      "libheif, RAW photos LibRaw), or set an image that has it.\nmagick: no decode delegate"),
            std::string::npos)
      << report->text;
  EXPECT_EQ(names_in_left(), std::vector<std::string>{"photo.heic"});
}

TEST_F(PictureCommandsTest, WithoutMagickAndWithoutContainersTheRefusalSaysWhatIsMissing) {
  touch(left() / "photo.png", "png");
  list_left("photo.png");
  // An installed magick would be found and lead to a question in place of the refusal.
  if (find_program("magick")) GTEST_SKIP() << "magick is installed here";
  choose(Action::EditPictures, '1');
  EXPECT_EQ(question(),
            "refused: Converting pictures needs ImageMagick. Install ImageMagick (imagemagick.org), or run it in a "
            "container: containers are off (Settings → Previews → Container runtime).\n\nSettings: F12 → Previews");
}

// Runs a picture and a sound conversion over names with a stray byte: what is shown carries
// U+FFFD, while the file made has the input's own byte.
TEST_F(PictureCommandsTest, AResultIsNamedWithTheBytesOfANameThatIsNotUtf8) {
  auto sound = ffmpeg(kWritesOutput);
  auto pictures = magick();
  struct Case {
    std::string input;
    Action action;
    char row;
    std::string made;   // on disk
    // Without an extension, because the question joins it once with the result's and once with the
    // input's.
    std::string shown;  // in the question and the result line
  };
  const Case cases[] = {
      {"ph\xf6" "to.jpg", Action::EditPictures, '2', "ph\xf6" "to.png", "ph\xEF\xBF\xBDto"},
      {"v\xed" "deo.mp4", Action::ConvertMedia, '2', "v\xed" "deo.mp3", "v\xEF\xBF\xBD" "deo"},
  };
  for (const Case& c : cases) {
    touch(left() / c.input, "data");
    list_left(c.input);
    choose(c.action, c.row);
    // From the last dot on, so ".png" comes from the made name and ".jpg" from the input's.
    const std::string ext = c.made.substr(c.made.rfind('.'));
    const std::string in_ext = c.input.substr(c.input.rfind('.'));
    EXPECT_TRUE(question().starts_with("Writes " + c.shown + ext + " next to " + c.shown + in_ext + ". "))
        << question();
    enter();
    ASSERT_TRUE(finished());
    EXPECT_EQ(app.input().status_line, "Made " + c.shown + ext);
    EXPECT_TRUE(fs::is_regular_file(left() / c.made)) << c.made;
  }
}

}  // namespace
}  // namespace quendral::testing_commands
