#include "app/program/run_loop.h"

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/shell/jobs.h"
#include "app/shell/loop_wake.h"
#include "app/program/loop_pass_log.h"
#include "app/shell/app.h"
#include "tests/support/scratch.h"
#include "app/dialogs/menu.h"
#include "app/editor/editor_screen.h"
#include "app/dialogs/prompt.h"
#include "app/commands/file_op_prompts.h"
#include "app/commands/checksum_start.h"
#include "app/commands/key_entry.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "core/config/key_map.h"
#include "app/ui/command_row.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

TEST(DroppedPaths, OnlyExistingAbsolutePaths) {
  testing::ScratchDir scratch;
  const std::string a = (scratch.path() / "a file.txt").string();
  const std::string b = (scratch.path() / "b%.txt").string();
  std::ofstream(a) << "x";
  std::ofstream(b) << "x";
  const std::string dir = scratch.path().string();

  auto address = [](const std::string& path) {
    std::string out = "file://";
    for (char c : path) out += c == ' ' ? std::string("%20") : c == '%' ? std::string("%25") : std::string(1, c);
    return out;
  };

  EXPECT_EQ(dropped_paths(address(a) + "\r\n"), std::vector<std::string>{a});
  EXPECT_EQ(dropped_paths("'" + a + "' " + address(b)), (std::vector<std::string>{a, b}));
  std::string escaped = a;
  escaped.replace(escaped.find(' '), 1, "\\ ");
  EXPECT_EQ(dropped_paths(escaped), std::vector<std::string>{a});
  EXPECT_EQ(dropped_paths("  "), std::nullopt);
  EXPECT_EQ(dropped_paths("a file.txt"), std::nullopt);            // relative
  EXPECT_EQ(dropped_paths(dir + "/missing"), std::nullopt);        // not there
  EXPECT_EQ(dropped_paths("'" + a), std::nullopt);                 // unclosed quote
  EXPECT_EQ(dropped_paths("'" + a + "' ''"), std::nullopt);        // an empty quoted word counts
}

TEST(Paste, DropOpensTheQuestionElseTheTextIsTyped) {
  testing::ScratchDir scratch;
  const std::string file = (scratch.path() / "photo.jpg").string();
  std::ofstream(file) << "x";
  App app;
  app.panels()[0].path = "/target/place";

  handle_paste(app, "file://" + file);
  ASSERT_TRUE(app.screens().modal.has_value());
  const modal::Menu* menu = app.screens().modal->as<modal::Menu>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title, "Drop \"photo.jpg\" in place");
  ASSERT_EQ(menu->entries.size(), 2u);
  EXPECT_EQ(menu->entries[0].key, "c");
  EXPECT_EQ(menu->entries[1].key, "m");
  EXPECT_TRUE(menu->hot_keys);
  app.screens().modal.reset();

  // Not a drop: the text waits on the command line, its line break is no Enter.
  handle_paste(app, "ls -l\r\n");
  EXPECT_EQ(app.input().command_line, "ls -l");
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
  app.input().command_line.clear();

  // With text on the command line a path is typed, never dropped.
  app.input().command_line = "cat ";
  handle_paste(app, file);
  EXPECT_EQ(app.input().command_line, "cat " + file);
  EXPECT_FALSE(app.screens().modal.has_value());
}

// A paste never runs anything: no line end in it is Enter.
TEST(Paste, NeverRunsAnything) {
  testing::ScratchDir scratch;
  const fs::path dir = fs::canonical(scratch.path());
  App app;
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  app.panels()[0].path = dir;
  app.panels()[1].path = dir;

  // Into the new-folder prompt: only the first line, and nothing is made
  // or run until the user presses Enter.
  new_folder_command(app);
  handle_paste(app, "z\ntouch X\n");
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Prompt>());
  EXPECT_EQ(app.screens().modal->as<modal::Prompt>()->field, "z");
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  app.jobs().pump(app);
  EXPECT_TRUE(fs::is_directory(dir / "z"));
  EXPECT_FALSE(fs::exists(dir / "X"));
  EXPECT_FALSE(fs::exists(dir / "touch X"));
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));

  // Onto the command line: every line stays there until Enter.
  app.screens().modal.reset();
  app.input().command_line.clear();
  handle_paste(app, "echo one\r\ntouch X\n\n");
  EXPECT_EQ(app.input().command_line, "echo one\ntouch X");
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
  EXPECT_EQ(shown_command_line(app.input().command_line), "echo one\u23CEtouch X");
  // Control characters other than line ends do not reach the line.
  app.input().command_line = "x";
  handle_paste(app, "a\tb\x1b[31mc\x7f");
  EXPECT_EQ(app.input().command_line, "xa b[31mc");
}

// A paste into the editor goes in whole, as one edit: its line ends (CR LF,
// LF or a lone CR) are line breaks and its tabs stay tabs. A prompt of the
// editor takes the first line only.
TEST(Paste, TheEditorTakesTheWholeTextAsOneEdit) {
  testing::ScratchDir scratch;
  const fs::path file = scratch.path() / "notes.txt";
  App app;
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"first line\nsecond line\nthird line\n", {"first line", "second line", "third line", "end"}},
      {"first line\r\nsecond line\rthird line\r", {"first line", "second line", "third line", "end"}},
      {"a\tb", {"a\tbend"}},
  };
  for (const auto& [pasted, lines] : cases) {
    SCOPED_TRACE(::testing::PrintToString(pasted));
    std::ofstream(file) << "end";
    ASSERT_TRUE(open_editor_screen(app, file));
    handle_paste(app, pasted);
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::EditorScreen>());
    Editor& editor = app.screens().modal->as<modal::EditorScreen>()->editor;
    EXPECT_EQ(editor.buffer.lines(), lines);
    EXPECT_TRUE(editor_title(editor).ends_with(" · modified "));
    EXPECT_TRUE(editor.buffer.undo_edit());  // one undo takes all of it back
    EXPECT_EQ(editor.buffer.lines(), std::vector<std::string>{"end"});
    app.screens().modal.reset();
  }

  ASSERT_TRUE(open_editor_screen(app, file));
  handle_key_event(app, KeyChord{ChordKey::ch(U'f'), true, false, false});
  handle_paste(app, "two\nthree");
  Editor& editor = app.screens().modal->as<modal::EditorScreen>()->editor;
  ASSERT_TRUE(editor.prompt);
  EXPECT_EQ(editor.prompt->input, "two");
  EXPECT_EQ(editor.buffer.lines(), std::vector<std::string>{"end"});
}

// A job whose answers stream in (a find, an Ask answer or check).
struct AnswerStream : ChannelJob<int> {
  AnswerStream() : ChannelJob(JobTraits{.drains = true, .quick_answers = true}, "answer") {}
};

// A job whose results wait for the next key or timer.
struct UnhurriedJob : ChannelJob<int> {
  UnhurriedJob() : ChannelJob(JobTraits{.wakes = false}, "unhurried") {}
};

// A stream that runs a step of the test at the end of every pass.
struct PassStep : ChannelJob<int> {
  explicit PassStep(std::function<bool(App&)> step) : ChannelJob(JobTraits{.lasting = true}, ""), step_(std::move(step)) {}

 protected:
  bool on_pass(App& app) override { return step_(app); }

 private:
  std::function<bool(App&)> step_;
};

// A stream with a time of its own, as the folder watch has while a batch
// of changes waits.
struct DueStream : ChannelJob<int> {
  DueStream() : ChannelJob(JobTraits{.lasting = true}, "") {}
  std::optional<std::chrono::steady_clock::time_point> due;
  std::optional<std::chrono::steady_clock::time_point> next_due() const override { return due; }
};

TEST(InputWait, SleepsUntilTheNextTimerAndBrieflyWhileAnswersStream) {
  using std::chrono::milliseconds;
  App app;
  const auto start = app.session().last_upkeep;
  // Idle: nothing but the five-second upkeep is due.
  EXPECT_EQ(input_wait(app, start + milliseconds(1200)), milliseconds(3800));
  EXPECT_EQ(input_wait(app, start + milliseconds(6000)), milliseconds(0));

  auto stream = std::make_unique<DueStream>();
  DueStream& due = app.jobs().add(std::move(stream));
  due.due = start + milliseconds(250);
  EXPECT_EQ(input_wait(app, start + milliseconds(100)), milliseconds(150));
  due.due.reset();

  auto answer = std::make_unique<AnswerStream>();
  Sender<int> tx = answer->open();
  app.jobs().add(std::move(answer));
  EXPECT_EQ(input_wait(app, start), milliseconds(30));
  tx = Sender<int>();  // the answer is complete
  app.jobs().pump(app);
  EXPECT_EQ(input_wait(app, start), milliseconds(5000));
}

TEST(LoopWake, EveryJobEventAndTheEndOfAJobWakeTheLoop) {
  const int fd = run_loop_wake_fd();
  ASSERT_GE(fd, 0);
  auto drained = [&] {
    char buf[64];
    bool any = false;
    while (::read(fd, buf, sizeof buf) > 0) any = true;
    return any;
  };
  drained();
  App app;
  auto answer = std::make_unique<AnswerStream>();
  Sender<int> tx = answer->open();
  app.jobs().add(std::move(answer));
  EXPECT_FALSE(drained());
  tx.send(1);
  EXPECT_TRUE(drained());
  tx = Sender<int>();  // the thread ended
  EXPECT_TRUE(drained());

  // An idle program is woken by no job that says it need not be.
  auto unhurried = std::make_unique<UnhurriedJob>();
  Sender<int> quiet = unhurried->open();
  app.jobs().add(std::move(unhurried));
  quiet.send(1);
  quiet = Sender<int>();
  EXPECT_FALSE(drained());
}

// Runs the loop over a pipe standing in for the terminal. `step` is the
// pump's last step of every pass (counted from 1) and tells whether that
// pass changed anything on screen; the loop quits after `passes` passes.
// Gives, for every frame drawn, how many passes had ended before it and
// the status line it showed.
struct Drawn {
  int after_passes;
  std::optional<std::string> status;
  bool operator==(const Drawn&) const = default;
};

class LoopRun {
 public:
  // `short_waits`: an answer "being awaited" keeps the waits short; without
  // it an idle loop waits for the next timer, seconds away.
  explicit LoopRun(bool short_waits = true) {
    EXPECT_EQ(::pipe(fds_), 0);
    if (short_waits) {
      auto answer = std::make_unique<AnswerStream>();
      answer_ = answer->open();
      app.jobs().add(std::move(answer));
    }
    hooks.draw = [this](term::Frame&, App& a) { drawn.push_back({passes_, a.input().status_line}); };
  }
  ~LoopRun() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void type(char c) { EXPECT_EQ(::write(fds_[1], &c, 1), 1); }
  int passes() const { return passes_; }

  void run(int passes, std::function<bool(App&, int)> step) {
    auto pass_step = std::make_unique<PassStep>([this, passes, step](App& a) {
      ++passes_;
      const bool changed = step(a, passes_);
      if (passes_ == passes) a.session().quit_requested = true;
      return changed;
    });
    pass_step->open();
    app.jobs().add(std::move(pass_step));
    term::Screen screen([](std::string_view) { return Status{}; },
                        [] { return Result<term::Size>(term::Size{40, 10}); }, term::Size{40, 10});
    term::EventReader input(fds_[0]);
    Status done = run_tui_loop(screen, input, app, hooks);
    EXPECT_TRUE(done.ok());
  }

  App app;
  LoopHooks hooks;
  std::vector<Drawn> drawn;

 private:
  int fds_[2] = {-1, -1};
  int passes_ = 0;
  Sender<int> answer_;
};

TEST(RunLoop, AnIdleScreenIsDrawnOnlyWhenSomethingChanged) {
  LoopRun loop;
  // After the third pass, something the frame shows arrives on its own.
  loop.hooks.frame_outdated = [&](App&) { return loop.passes() == 3; };
  loop.run(8, [&](App&, int pass) {
    if (pass == 4) loop.type('x');  // read in the next pass, shown in the one after
    return pass == 2;               // a job result arrived
  });
  std::vector<int> frames;
  for (const Drawn& d : loop.drawn) frames.push_back(d.after_passes);
  EXPECT_EQ(frames, (std::vector<int>{0, 2, 3, 5}));
}

TEST(RunLoop, WithoutTheOutdatedCheckAnIdleScreenIsDrawnEverySecond) {
  LoopRun loop;
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  loop.hooks.now = [&] { return now; };
  loop.run(9, [&](App&, int) {
    now += std::chrono::milliseconds(300);
    return false;
  });
  std::vector<int> frames;
  for (const Drawn& d : loop.drawn) frames.push_back(d.after_passes);
  EXPECT_EQ(frames, (std::vector<int>{0, 4, 8}));
}

TEST(RunLoop, WorkAfterTheFirstFrameStartsOnceWhenThatFrameIsOut) {
  LoopRun loop;
  std::vector<std::size_t> frames_before;
  loop.hooks.after_first_frame = [&](App&) { frames_before.push_back(loop.drawn.size()); };
  loop.run(4, [](App&, int) { return true; });  // every pass changes the frame
  EXPECT_EQ(loop.drawn.size(), 4u);
  EXPECT_EQ(frames_before, (std::vector<std::size_t>{1}));
}

// What waits for the start to settle runs once: when the settling time
// after the first frame has passed, or earlier when a key comes, and then
// before that key is handled.
TEST(RunLoop, WorkForASettledStartWaitsItsTimeOrTheFirstKey) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    bool key;
    int ran_at_pass;  // the pass after which the work ran, none: -1
  };
  for (const Case& c : {Case{"no key: after 500 ms", false, 5}, Case{"a key at pass 2", true, 2}}) {
    SCOPED_TRACE(c.what);
    LoopRun loop;
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    loop.hooks.now = [&] { return now; };
    loop.hooks.settle = milliseconds(500);
    std::vector<int> ran_after;
    std::vector<std::size_t> keys_seen;
    loop.hooks.once_settled = [&](App& app) {
      ran_after.push_back(loop.passes());
      keys_seen.push_back(app.input().command_line.size());
    };
    loop.run(8, [&](App&, int pass) {
      now += milliseconds(100);
      if (c.key && pass == 2) loop.type('x');
      return false;
    });
    EXPECT_EQ(ran_after, (std::vector<int>{c.ran_at_pass}));
    // The key reached the command line after the work had run.
    EXPECT_EQ(keys_seen, (std::vector<std::size_t>{0}));
    EXPECT_EQ(loop.app.input().command_line, c.key ? "x" : "");
  }
}

TEST(RunLoop, TheStatusLineIsDrawnInItsDisplayForm) {
  LoopRun loop;
  loop.hooks.frame_outdated = [](App&) { return false; };
  loop.run(5, [](App& app, int pass) {
    // The same long text twice: each time only its first line shows.
    if (pass == 1 || pass == 3) app.input().status_line = "\n  copied 3 files  \nsecond line";
    return pass == 1 || pass == 3;
  });
  const std::vector<Drawn> expected = {
      {0, std::nullopt}, {1, "copied 3 files"}, {3, "copied 3 files"}};
  EXPECT_EQ(loop.drawn, expected);
}

// A line feed in a file name does not end the message that names it: the
// undo of a rename made with the keys and a split both show whole, the
// line feed as its picture.
TEST(RunLoop, AMessageNamingAFileWithALineFeedShowsWhole) {
  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  env.set("XDG_CACHE_HOME", (scratch.path() / "cache").string())
      .set("XDG_DATA_HOME", (scratch.path() / "data").string());
  const fs::path dir = fs::canonical(scratch.path());
  std::ofstream(dir / "new\nline.txt") << "x";
  std::ofstream(dir / "a\nb.bin") << "0123456789";
  LoopRun loop;
  App& app = loop.app;
  app.looks().key_map = build_key_map(default_key_table()).value();
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  app.panels().listing_wait = std::chrono::seconds(10);
  app.panels()[0].path = dir;
  app.panels()[1].path = dir;
  auto press = [&](ChordKey key, bool ctrl = false, bool shift = false) {
    handle_key_event(app, KeyChord{key, ctrl, false, shift});
  };
  using Kind = ChordKey::Kind;
  loop.run(10, [&](App& a, int pass) {
    if (pass == 1) {
      load_panel_listing(a, 0, std::string("new\nline.txt"));
      press(ChordKey::f(6), false, true);
      press(ChordKey::named(Kind::End));
      for (int i = 0; i < 3; ++i) press(ChordKey::named(Kind::Backspace));
      press(ChordKey::ch(U'm'));
      press(ChordKey::ch(U'd'));
      press(ChordKey::named(Kind::Enter));
    }
    if (pass == 4) press(ChordKey::ch(U'z'), true);
    if (pass == 7) start_split_job(a, dir / "a\nb.bin", 4);
    return true;
  });
  EXPECT_TRUE(fs::exists(dir / "new\nline.txt")) << "the rename was undone";
  std::vector<std::string> shown;
  for (const Drawn& d : loop.drawn)
    if (d.status && (shown.empty() || shown.back() != *d.status)) shown.push_back(*d.status);
  for (const char* whole : {"Undone: rename new\u240Aline.txt \u2192 new\u240Aline.md",
                            "Split into 3 parts, with a\u240Ab.bin.sha256"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), whole), shown.end()) << ::testing::PrintToString(shown);
}

// Keys that are already waiting are handled in one pass, before one frame;
// a key that hands the terminal over ends that pass, so that the keys after
// it come after the hand-over.
TEST(RunLoop, KeysTypedAheadAreHandledBeforeTheNextFrame) {
  LoopRun loop;
  loop.hooks.frame_outdated = [](App&) { return false; };
  std::vector<std::string> lines;
  std::vector<bool> handing_over;
  loop.run(5, [&](App& app, int pass) {
    if (pass == 1)
      for (char c : std::string("ls\rab")) loop.type(c);
    lines.push_back(app.input().command_line);
    handing_over.push_back(has_terminal_request(app.input().terminal_request));
    return false;
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"", "", "ab", "ab", "ab"}));
  EXPECT_EQ(handing_over, (std::vector<bool>{false, true, false, false, false}));
  std::vector<int> frames;
  for (const Drawn& d : loop.drawn) frames.push_back(d.after_passes);
  EXPECT_EQ(frames, (std::vector<int>{0, 2, 3}));
}

// Back from a hand-over (here the shell screen, ended by a key) the frame
// is drawn at once, without waiting for input or for the next timer:
// nothing else need come to bring the panels back.
TEST(RunLoop, TheFrameIsDrawnAtOnceAfterAHandOver) {
  using Clock = std::chrono::steady_clock;
  LoopRun loop(false);
  loop.hooks.frame_outdated = [](App&) { return false; };
  std::optional<Clock::time_point> handed_back;
  std::optional<Clock::duration> to_frame;
  loop.hooks.hand_over = [&](App&, term::Screen&, term::EventReader&, TerminalRequest, bool&) {
    handed_back = Clock::now();
    return Status{};
  };
  loop.hooks.draw = [&](term::Frame&, App&) {
    if (!handed_back || to_frame) return;
    to_frame = Clock::now() - *handed_back;
    loop.type('x');  // lets the last pass end
  };
  loop.app.input().terminal_request = ShowShellScreen{};
  loop.run(2, [](App&, int) { return false; });
  ASSERT_TRUE(to_frame);
  // The loop's own wait would last until the upkeep, five seconds on.
  EXPECT_LT(*to_frame, std::chrono::seconds(1));
}

// A test build logs a pass that works longer than 50 ms with what it did:
// here a key typed ahead and a job whose pass kept the processor busy for
// 120 ms.
TEST(RunLoop, ASlowPassIsLoggedWithItsKeyAndItsJob) {
  if (!loop_pass_log_built()) GTEST_SKIP() << "this build keeps no log of slow passes";
  testing::ScratchDir dir;
  testing::ScopedEnv env;
  const std::filesystem::path log = dir.path() / "slow-passes.log";
  env.set("QUENDRAL_SLOW_PASS_LOG", log.string()).unset("QUENDRAL_SLOW_PASS_MS");
  LoopRun loop;
  loop.hooks.frame_outdated = [](App&) { return false; };
  loop.run(4, [&](App&, int pass) {
    if (pass == 1) loop.type('x');
    if (pass == 2) {
      auto used_ms = [] {
        struct timespec t {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
      };
      for (const long long from = used_ms(); used_ms() - from < 120;) {
      }
    }
    return false;
  });
  std::ifstream in(log);
  std::vector<std::string> slow;
  for (std::string line; std::getline(in, line);)
    if (line.find("PassStep") != std::string::npos) slow.push_back(line);
  ASSERT_EQ(slow.size(), 1u);
  EXPECT_TRUE(slow[0].starts_with("slow pass ")) << slow[0];
  EXPECT_NE(slow[0].find("key x"), std::string::npos) << slow[0];
  EXPECT_NE(slow[0].find("jobs [quendral::(anonymous namespace)::PassStep "), std::string::npos) << slow[0];
}

}  // namespace
}  // namespace quendral
