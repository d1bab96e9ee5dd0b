#include "app/shell/run_loop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <fstream>

#include "app/shell/app.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using term::KeyCode;
using term::KeyEvent;
using term::KeyMods;

KeyEvent key(KeyCode code, KeyMods mods = {}) { return KeyEvent{code, 0, mods}; }
term::Event chr(char c) { return KeyEvent{KeyCode::Char, static_cast<char32_t>(c), {}}; }

TEST(EscapeSequence, Parse) {
  struct Case {
    const char* seq;
    std::optional<KeyEvent> expected;
  } cases[] = {
      {"[A", key(KeyCode::Up)},
      {"OB", key(KeyCode::Down)},
      {"OP", key(KeyCode::F1)},
      {"[Z", key(KeyCode::Tab, {false, false, true})},
      {"[1;5A", key(KeyCode::Up, {true, false, false})},
      {"[1;2C", key(KeyCode::Right, {false, false, true})},
      {"[1;3H", key(KeyCode::Home, {false, true, false})},
      {"[5~", key(KeyCode::PageUp)},
      {"[3;5~", key(KeyCode::Delete, {true, false, false})},
      {"[15~", key(KeyCode::F5)},
      {"[17~", key(KeyCode::F6)},
      {"[21~", key(KeyCode::F10)},
      {"[24~", key(KeyCode::F12)},
      {"[8~", key(KeyCode::End)},
      {"[99~", std::nullopt},   // a number without a key
      {"[16~", std::nullopt},
      {"[1;0A", std::nullopt},  // a zero modifier
      {"[1;256A", std::nullopt},
      {"[1;A", std::nullopt},
      {"[X", std::nullopt},
      {"O5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_escape_sequence(c.seq), c.expected) << c.seq;
}

std::vector<term::Event> resolve(std::deque<term::Event> ready) {
  return resolve_lone_escape([&]() -> std::optional<term::Event> {
    if (ready.empty()) return std::nullopt;
    term::Event e = ready.front();
    ready.pop_front();
    return e;
  });
}

TEST(LoneEscape, CharactersBehindItBecomeOneKey) {
  std::vector<term::Event> out = resolve({chr('['), chr('1'), chr(';'), chr('5'), chr('A')});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<KeyEvent>(out[0]), key(KeyCode::Up, {true, false, false}));
}

TEST(LoneEscape, WhatDoesNotParseIsHandledAsItCame) {
  const term::Event esc = key(KeyCode::Esc);
  struct Case {
    std::deque<term::Event> ready;
    std::vector<term::Event> expected;
  } cases[] = {
      {{}, {esc}},
      // A number without a key: all five presses, one by one.
      {{chr('['), chr('9'), chr('9'), chr('~')}, {esc, chr('['), chr('9'), chr('9'), chr('~')}},
      // Not the start of a sequence: collecting stops at once.
      {{chr('x'), chr('A')}, {esc, chr('x')}},
      // A non-character event stops collecting and is kept.
      {{chr('['), term::Event(term::PasteEvent{"p"}), chr('A')}, {esc, chr('['), term::Event(term::PasteEvent{"p"})}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve(c.ready), c.expected);

  // A sequence still open after 13 characters is given up.
  std::deque<term::Event> long_one{chr('[')};
  for (int i = 0; i < 14; ++i) long_one.push_back(chr('1'));
  EXPECT_EQ(resolve(long_one).size(), 14u);  // the Esc and 13 collected
}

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
  app.panels[0].path = "/target/place";

  handle_paste(app, "file://" + file);
  ASSERT_TRUE(app.modal.has_value());
  const modal::Menu* menu = app.modal->as<modal::Menu>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title, "Drop \"photo.jpg\" in place");
  ASSERT_EQ(menu->entries.size(), 2u);
  EXPECT_EQ(menu->entries[0].key, "c");
  EXPECT_EQ(menu->entries[1].key, "m");
  EXPECT_TRUE(menu->hot_keys);
  app.modal.reset();

  handle_paste(app, "ls -l\r\n");  // not a drop: typed, the line break is Enter
  EXPECT_TRUE(app.command_line.empty());
  const auto* request = std::get_if<ShellRequest>(&app.terminal_request);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->command, "ls -l");

  // With text on the command line a path is typed, never dropped.
  app.command_line = "cat ";
  handle_paste(app, file);
  EXPECT_EQ(app.command_line, "cat " + file);
  EXPECT_FALSE(app.modal.has_value());
}

TEST(InputWait, ShortWhileAnswersStream) {
  App app;
  EXPECT_EQ(input_wait(app), std::chrono::milliseconds(200));
  app.find_generation_sent = 1;
  EXPECT_EQ(input_wait(app), std::chrono::milliseconds(30));
  app.find_generation_seen = 1;
  auto [tx, rx] = make_channel<AskAnswerEvent>();
  app.ask_answer_job.fill(std::move(rx));
  EXPECT_EQ(input_wait(app), std::chrono::milliseconds(30));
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
  LoopRun() {
    EXPECT_EQ(::pipe(fds_), 0);
    // Answers "being awaited" keep the waits short.
    app.find_generation_sent = 1;
    hooks.draw = [this](term::Frame&, App& a) { drawn.push_back({passes_, a.status_line}); };
    hooks.jobs = JobResultHandlers{};
  }
  ~LoopRun() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void type(char c) { EXPECT_EQ(::write(fds_[1], &c, 1), 1); }
  int passes() const { return passes_; }

  void run(int passes, std::function<bool(App&, int)> step) {
    hooks.jobs.command_steps = [this, passes, step](App& a) {
      ++passes_;
      const bool changed = step(a, passes_);
      if (passes_ == passes) a.quit_requested = true;
      return changed;
    };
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

TEST(RunLoop, TheStatusLineIsDrawnInItsDisplayForm) {
  LoopRun loop;
  loop.hooks.frame_outdated = [](App&) { return false; };
  loop.run(5, [](App& app, int pass) {
    // The same long text twice: each time only its first line shows.
    if (pass == 1 || pass == 3) app.status_line = "\n  copied 3 files  \nsecond line";
    return pass == 1 || pass == 3;
  });
  const std::vector<Drawn> expected = {
      {0, std::nullopt}, {1, "copied 3 files"}, {3, "copied 3 files"}};
  EXPECT_EQ(loop.drawn, expected);
}

}  // namespace
}  // namespace quendral
