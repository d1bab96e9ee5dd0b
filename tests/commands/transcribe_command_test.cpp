// Transcribing speech from the program's side: the action says when it is
// off, works out what the selection costs on a job, asks, and hands the
// recordings to a (fake) search helper; F3 on a recording the helper has a
// transcript of shows it in the viewer.
#include "app/commands/transcribe_command.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/message.h"
#include "app/viewer/viewer_screen.h"
#include "commands_fixture.h"
#include "core/config/key_map.h"
#include "core/helper/helper_client.h"
#include "core/helper/reply.h"
#include "core/index/name_index_handle.h"
#include "core/platform/find_program.h"
#include "tests/support/fake_helper.h"
#include "tests/support/file_io.h"
#include "tests/support/shell_script.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// Fixture for the Transcribe action and for F3 on a recording. It has speech turned on and its
// caches and data under the test's folder. Whatever paths the fake helper is asked to transcribe
// land in `sent`, which the fake's answers write and the tests read, both under `lock`.
class TranscribeCommandTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CACHE_HOME", (root / "cache").string()).set("XDG_DATA_HOME", (root / "data").string());
    fs::create_directories(root / "cache");
    // F3 in the later tests goes through `handle_key_event`, so the default bindings have to be in
    // place. The result is checked before it is dereferenced.
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;
    app.looks().config.search.whisper = true;
    // A name index the program makes for itself, when the helper does not
    // answer, reads only the test's own folder.
    app.looks().config.search.name_roots = {root.string()};
    app.looks().config.search.text_roots = {root.string()};
  }
  // The name index the client made for itself ends with the test.
  void TearDown() override {
    // A test that never set a helper leaves this null, and a client that made no index of its own
    // gives none to stop.
    if (app.session().helper)
      if (auto index = app.session().helper->own_name_index()) stop_name_index_worker(*index);
  }
  // Null both when no dialog is open and when another kind is, so a wait can poll it while the job
  // still runs.
  template <class T>
  const T* modal_as() const {
    return app.screens().modal ? app.screens().modal->as<T>() : nullptr;
  }
  // A fake helper that answers the hello, the transcribe request with how
  // many it took, and a transcript request with `transcript`.
  std::unique_ptr<testing::FakeHelper> fake_helper(std::optional<helper::Transcript> transcript = std::nullopt) {
    // The callback captures `this` and its own copy of `transcript`, since the parameter is gone
    // once this function returns. The caller keeps the returned fake in a local for the whole
    // test, which also ends it before the fixture.
    auto fake = std::make_unique<testing::FakeHelper>(
        root / "cache", [this, transcript](const helper::Request& r, int) -> std::optional<std::string> {
          if (std::holds_alternative<helper::Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
          std::string line;
          // The paths are recorded before the reply is written, so `sent` is complete by the time
          // the client can read the count.
          if (const auto* asked = std::get_if<helper::Request::Transcribe>(&r.value)) {
            std::lock_guard hold(lock);
            for (const auto& p : asked->paths) sent.push_back(p.string());
            (void)helper::write_reply_json(helper::Reply{helper::Reply::Transcribing{asked->paths.size()}}, line);
            return line;
          }
          // With no transcript given this is still a proper reply, one that carries none. The last
          // test depends on that.
          if (std::holds_alternative<helper::Request::Transcript>(r.value)) {
            (void)helper::write_reply_json(helper::Reply{helper::Reply::Transcript{transcript}}, line);
            return line;
          }
          return R"({"re":"done"})";
        });
    // Client and fake meet through the same folder, `root / "cache"`. The fake is made first, so
    // it is already there when the client is built.
    app.session().helper =
        helper::make_helper_client(app.looks().config.search, root / "cache", nullptr, [] { return false; });
    return fake;
  }
  // Replaces the listing with a single row without reading the disk, so a test that needs the file
  // itself has to create it.
  void cursor_on(const std::string& name, bool folder = false) {
    Panel& panel = app.panels()[0];
    app.panels().active = 0;
    panel.entries = {folder ? dir(root / "left", name) : file(root / "left", name)};
    panel.cursor = 0;
  }

  testing::ScopedEnv env;
  std::mutex lock;
  std::vector<std::string> sent;
};

TEST_F(TranscribeCommandTest, WhenSpeechIsOffTheActionSaysWhereToTurnItOn) {
  app.looks().config.search.whisper = false;
  cursor_on("talk.wav");
  run_action(app, Action::Transcribe);
  const auto* message = modal_as<modal::Message>();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->title, "Transcribe speech");
  // `rfind` with position 0 matches only at the start, so this is a prefix check. The words
  // between this prefix and the part checked below are left open.
  EXPECT_EQ(message->text.rfind("Transcribe speech is off. Turn on Transcribe speech with Whisper in ", 0), 0u)
      << message->text;
  EXPECT_NE(message->text.find(" → Finding files: it says what it downloads and costs first."), std::string::npos);
}

TEST_F(TranscribeCommandTest, ThePlanSaysWhatItCostsAndYesHandsTheRecordingsToTheHelper) {
  if (!find_program("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  fs::create_directories(root / "left" / "talks");
  // 65 seconds is just over a minute, and the plan below counts it as 2 min: a started minute
  // counts whole.
  testing::command_output("ffmpeg -nostdin -loglevel error -f lavfi -i anullsrc=r=8000:cl=mono -t 65 " +
                          testing::single_quoted(root / "left" / "talks" / "one.wav"));
  touch(root / "left" / "talks" / "notes.txt");
  touch(root / "left" / "talks" / "odd.mkv", "not a video");
  auto fake = fake_helper();
  cursor_on("talks", true);
  run_action(app, Action::Transcribe);
  EXPECT_EQ(app.input().status_line, "Loading…");
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() != nullptr; }));
  // Copied out, because Enter closes the dialog that owns the text.
  const std::string plan = modal_as<modal::Confirmation>()->text;
  // The 2 are one.wav and odd.mkv, while notes.txt is not counted. odd.mkv has no readable length,
  // so it adds nothing to the minutes and is the 1 of unknown length.
  EXPECT_EQ(plan.rfind("Recordings to transcribe: 2, 2 min of sound. Length not known: 1. It runs in the background", 0),
            0u)
      << plan;
  EXPECT_NE(plan.find("Whisper base is not downloaded"), std::string::npos) << plan;

  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  // An empty status line also differs from "Loading…", so the first half of the condition keeps
  // the wait from ending before there is any text.
  ASSERT_TRUE(pump_until([&] { return app.input().status_line && app.input().status_line != "Loading…"; }));
  EXPECT_EQ(app.input().status_line->rfind("Taken in to transcribe: 2. ", 0), 0u) << *app.input().status_line;
  std::lock_guard hold(lock);
  // The folder is handed over as its recordings, in name order, and the comparison depends on that
  // order.
  EXPECT_EQ(sent, (std::vector<std::string>{(root / "left" / "talks" / "odd.mkv").string(),
                                            (root / "left" / "talks" / "one.wav").string()}));
}

TEST_F(TranscribeCommandTest, WithoutAHelperYesSaysSo) {
  // No fake serves this folder, so the client has nobody to answer it. The confirmation still
  // comes: the plan is worked out without the helper, and only the hand-over after Enter needs it.
  app.session().helper =
      helper::make_helper_client(app.looks().config.search, root / "cache", nullptr, [] { return false; });
  touch(root / "left" / "talk.wav");
  cursor_on("talk.wav");
  run_action(app, Action::Transcribe);
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::Confirmation>() != nullptr; }));
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  ASSERT_TRUE(pump_until([&] { return app.input().status_line && app.input().status_line != "Loading…"; }));
  EXPECT_EQ(app.input().status_line,
            "Transcribing needs the search helper, which does not answer: Settings → Finding files can start it.");
}

TEST_F(TranscribeCommandTest, F3OnATranscribedRecordingShowsItsTranscript) {
  touch(root / "left" / "talk.mp3");
  helper::Transcript t;
  t.text = "[0:01] hello\n[10:01] again";
  t.finished = true;
  t.done = 700;
  auto fake = fake_helper(t);
  cursor_on("talk.mp3");
  handle_key_event(app, KeyChord{ChordKey::f(3)});
  // A status line ends the wait too, so a refusal shows up as its own text in the assertion below.
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::ViewerScreen>() != nullptr || app.input().status_line; }))
      << app.input().status_line.value_or("");
  const auto* viewer = modal_as<modal::ViewerScreen>();
  ASSERT_NE(viewer, nullptr) << app.input().status_line.value_or("");
  EXPECT_EQ(viewer->viewer.label, "Transcript");
  // The transcript's text has no newline at its end; the file written for the viewer gains one.
  EXPECT_EQ(testing::read_file(viewer->viewer.path), "[0:01] hello\n[10:01] again\n");
}

TEST_F(TranscribeCommandTest, F3OnARecordingWithoutATranscriptShowsTheFile) {
  touch(root / "left" / "talk.mp3", "ID3 bytes");
  auto fake = fake_helper(std::nullopt);
  cursor_on("talk.mp3");
  handle_key_event(app, KeyChord{ChordKey::f(3)});
  ASSERT_TRUE(pump_until([&] { return modal_as<modal::ViewerScreen>() != nullptr || app.input().status_line; }));
  const auto* viewer = modal_as<modal::ViewerScreen>();
  ASSERT_NE(viewer, nullptr) << app.input().status_line.value_or("");
  EXPECT_NE(viewer->viewer.label, "Transcript");
  // The viewer is on the recording itself, not on a file written from a reply.
  EXPECT_EQ(viewer->viewer.path, root / "left" / "talk.mp3");
}

}  // namespace
}  // namespace quendral::testing_commands
