// The helper's decisions that need no process: versions in the hello, the
// idle clock, the status without a store, the transcription plan.

#include <gtest/gtest.h>

#include "core/helper/dispatch.h"
#include "core/helper/hello.h"
#include "core/helper/helper_main.h"
#include "core/helper/store_opening.h"
#include "core/helper/transcription_plan.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::helper {
namespace {

// Drives the helper's decision functions directly on hand-built state. Tests that need a
// HelperState take a fresh one, so a leaving flag raised in one cannot reach the next, while
// transcription_paused() lies outside that state and is put back by hand. The idle loop gets its
// clock and its sleep as functions, so hours pass without waiting. The plan walks real scratch
// folders, but what counts as a recording and how long it lasts comes from callbacks.
TEST(HelperHello, VersionsCompareByTheirNumbers) {
  struct Case {
    std::string_view app;
    bool newer;
  };
  const Case cases[] = {
      {"2.34.0", false}, {"2.35.0", true},     {"2.34.0.1", true}, {"2.4.0", false},
      {"2.34", false},   {"2.34.0-beta", false}, {"10.0", true},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_newer_version(c.app, "2.34.0"), c.newer) << c.app;
  EXPECT_TRUE(is_newer_version("10.0", "9.9"));
  // Text after a part's digits is dropped, so "0-beta" gives 0 and the 1 behind the next dot stays
  // a part of its own.
  EXPECT_EQ(version_list("2.35.0-beta.1"), (std::vector<std::uint64_t>{2, 35, 0, 1}));
  EXPECT_EQ(version_list("3."), (std::vector<std::uint64_t>{3, 0}));
  // A number too large for 64 bits becomes 0, and the parts after it still count.
  EXPECT_EQ(version_list("99999999999999999999999.1"), (std::vector<std::uint64_t>{0, 1}));
}

TEST(HelperHello, ALeavingHelperSendsEveryAppAway) {
  HelperState state = fresh_helper_state();
  EXPECT_EQ(answer_hello(state, "2.34.0", 2), (Reply::Hello{true, std::nullopt}));
  // Refusing the newer app also raises the leaving flag, so the order matters: the 2.34.0 hello
  // accepted above is refused below.
  EXPECT_EQ(answer_hello(state, "2.35.0", 2), (Reply::Hello{false, std::nullopt}));
  EXPECT_TRUE(state.leaving->load());
  EXPECT_EQ(answer_hello(state, "2.34.0", 2), (Reply::Hello{false, std::nullopt}));
  EXPECT_EQ(answer_hello(state, "2.0", 1), (Reply::Hello{false, std::nullopt}));
}

// A clock that the idle loop's sleep moves forward.
struct FakeClock {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // The functions keep a pointer to this clock, so it must outlive the watch. each_sleep runs
  // after the time has moved and sees the new time.
  IdleWatch watch(std::optional<std::chrono::seconds> limit, std::function<void()> each_sleep = {}) {
    IdleWatch w;
    w.limit = limit;
    w.now = [this] { return now; };
    w.sleep = [this, each_sleep](std::chrono::milliseconds d) {
      now += d;
      if (each_sleep) each_sleep();
    };
    return w;
  }
};

TEST(HelperIdle, LeavesAfterSixHundredQuietSecondsButNeverWhenStaying) {
  HelperState state = fresh_helper_state();
  FakeClock clock;
  state.last_close->last_close = clock.now;
  const auto began = clock.now;
  EXPECT_EQ(run_idle_loop(state, clock.watch(std::chrono::seconds(600))), LeaveReason::idle);
  EXPECT_GE(clock.now - began, std::chrono::seconds(600));
  // The loop sees the limit only between sleeps, so it may run over by part of one sleep; steps of
  // 200 ms or more could fail here.
  EXPECT_LT(clock.now - began, std::chrono::seconds(600) + std::chrono::milliseconds(200));
  EXPECT_EQ(leave_log_text(state), "helper leaves: no app asked for a while");

  // Staying: an hour passes, and only the leave flag ends it.
  HelperState staying = fresh_helper_state();
  FakeClock other;
  staying.last_close->last_close = other.now;
  const auto start = other.now;
  // Without a limit nothing but the flag ends the loop, so the callback has to raise it or the
  // test would not return.
  auto watch = other.watch(std::nullopt, [&] {
    if (other.now - start > std::chrono::hours(1)) staying.leaving->store(true);
  });
  EXPECT_EQ(run_idle_loop(staying, watch), LeaveReason::asked);
  EXPECT_EQ(leave_log_text(staying), "helper leaves: an app asked it to, for new settings or its own version");
}

TEST(HelperIdle, AnOpenConnectionKeepsItAndItsCloseStartsTheClock) {
  HelperState state = fresh_helper_state();
  FakeClock clock;
  state.last_close->last_close = clock.now;
  state.open_connections->store(1);
  const auto began = clock.now;
  auto watch = clock.watch(std::chrono::seconds(600), [&] {
    // The check for 1 lets the close happen once. Without it every later sleep would move
    // last_close on, and the 600 quiet seconds would never add up.
    if (state.open_connections->load() == 1 && clock.now - began >= std::chrono::seconds(900)) {
      state.last_close->last_close = clock.now;
      state.open_connections->store(0);
    }
  });
  EXPECT_EQ(run_idle_loop(state, watch), LeaveReason::idle);
  // 900 s with the connection open, past the limit of 600, and then 600 quiet ones: 1500 in all.
  EXPECT_GE(clock.now - began, std::chrono::seconds(1500));
}

TEST(HelperStatus, WithoutAStoreEveryStoreFieldIsEmptyAndTheProblemIsTheError) {
  HelperState state = fresh_helper_state();
  state.store_problem = "the search store: disk I/O error";
  const Status status = compose_status(state);
  EXPECT_EQ(status.state, NameIndexState::building);
  EXPECT_EQ(status.pending, 0u);
  EXPECT_EQ(status.bytes, 0u);
  EXPECT_FALSE(status.meaning);
  EXPECT_EQ(status.meaning_engine, "");
  EXPECT_FALSE(status.meaning_error);
  EXPECT_FALSE(status.meaning_runs);
  EXPECT_FALSE(status.tika);
  EXPECT_FALSE(status.transcripts);
  EXPECT_TRUE(status.clouds.empty());
  EXPECT_EQ(status.error, "the search store: disk I/O error");

  // Without a store the small requests still answer.
  auto transcribing = dispatch_request(state, Request{Request::Transcribe{{"/"}}}, -1);
  ASSERT_TRUE(transcribing);
  EXPECT_EQ(*transcribing, Reply{Reply::Transcribing{0}});
  auto paused = dispatch_request(state, Request{Request::TranscribePause{true, true}}, -1);
  ASSERT_TRUE(paused);
  EXPECT_TRUE(transcription_paused().load());
  // This flag is shared by the whole test process, so it must not stay set for later tests.
  transcription_paused() = false;
  auto passages = dispatch_request(state, Request{Request::Passages{"q", std::nullopt, 4096}}, -1);
  ASSERT_TRUE(passages);
  EXPECT_EQ(*passages, Reply{Reply::Passages{}});
  auto restart = dispatch_request(state, Request{Request::Restart{}}, -1);
  ASSERT_TRUE(restart);
  // A restart request shows here as the leaving flag, the same one that makes run_idle_loop return
  // asked.
  EXPECT_TRUE(state.leaving->load());
}

TEST(TranscriptionPlan, WalksDepthFirstInByteOrderAndStopsAtTenThousand) {
  testing::ScratchDir dir;
  const auto make = [&](const std::string& rel) {
    std::filesystem::create_directories((dir / rel).parent_path());
    testing::write_file(dir / rel, "x");
  };
  for (const char* rel : {"b/2.mp3", "b/10.mp3", "b/sub/a.mp3", "b/c.txt", "a.mp3", "B.mp3"}) make(rel);
  // The link stays out of the plan although its name ends in .mp3 and its target is a recording.
  std::filesystem::create_symlink(dir / "a.mp3", dir / "b/link.mp3");
  RecordingFacts facts;
  facts.is_recording = [](std::string_view p) { return p.ends_with(".mp3"); };
  facts.duration = [](std::string_view p) -> std::optional<std::uint64_t> {
    // Matches both a.mp3 and b/sub/a.mp3, hence two unknown lengths; the other two files give 2 *
    // 60 = 120.
    if (p.ends_with("a.mp3")) return std::nullopt;
    return 60;
  };
  const std::string root = dir.path().string();
  // The given paths are taken last one first.
  const auto plan = queue_transcriptions({root + "/a.mp3", root + "/b", root + "/missing"}, facts);
  // In byte order 10.mp3 comes before 2.mp3, since '1' < '2'. The missing path adds nothing and
  // stops nothing.
  EXPECT_EQ(plan.files, (std::vector<std::string>{root + "/b/10.mp3", root + "/b/2.mp3", root + "/b/sub/a.mp3",
                                                  root + "/a.mp3"}));
  EXPECT_EQ(plan.length, 120u);
  EXPECT_EQ(plan.unknown, 2u);

  testing::ScratchDir many;
  // The numbers run from 100000 to 110004, all six digits long, so byte order is number order and
  // the 10000th file is r109999.
  for (int i = 0; i < 10005; ++i) testing::write_file(many / ("r" + std::to_string(100000 + i) + ".mp3"), "");
  // Two of these add up to UINT64_MAX - 1, so the third would overflow; the sum must stop at
  // UINT64_MAX and not wrap.
  facts.duration = [](std::string_view) { return std::optional<std::uint64_t>(UINT64_MAX / 2); };
  const auto capped = queue_transcriptions({many.path().string()}, facts);
  ASSERT_EQ(capped.files.size(), kMostPlannedRecordings);
  EXPECT_EQ(capped.files.back(), (many / "r109999.mp3").string());
  EXPECT_EQ(capped.length, UINT64_MAX);
}

}  // namespace
}  // namespace quendral::helper
