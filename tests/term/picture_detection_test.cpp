// The terminal asked whether it shows pictures as the program asks it: the
// query written once while the UI runs, the answers read through the UI's
// own input reader, keys typed meanwhile kept as keys.

#include "app/term/picture_detection.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/term/event_reader.h"

namespace quendral {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;

constexpr std::string_view kKittyAnswer = "\x1b_Gi=31;OK\x1b\\";
constexpr std::string_view kCellAnswer = "\x1b[6;20;10t";
constexpr std::string_view kAttributes = "\x1b[?62;4;22c";

// A terminal on a pipe: what the program writes is kept, what the terminal
// types or answers goes into the pipe.
struct FakeTerminal {
  int r = -1, w = -1;
  term::EventReader reader{-1};
  std::vector<std::string> written;
  PictureTerminal env{.term = "xterm-256color", .term_program = ""};
  std::array<unsigned, 4> window{80, 24, 0, 0};

  FakeTerminal() {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    r = p[0];
    w = p[1];
    reader = term::EventReader(r);
  }
  ~FakeTerminal() {
    set_ui_terminal(std::nullopt);
    close(r);
    close(w);
  }
  void send(std::string_view s) { ASSERT_EQ(write(w, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  void start_ui(std::chrono::milliseconds wait = 1000ms) {
    UiTerminal ui;
    ui.input = &reader;
    ui.write = [this](std::string_view text) {
      written.emplace_back(text);
      return true;
    };
    ui.window = [this] { return window; };
    ui.environment = [this] { return env; };
    ui.answer_wait = wait;
    set_ui_terminal(std::move(ui));
  }
  // The events ready now, as text: a character for each plain key.
  std::string keys() {
    std::string out;
    while (true) {
      auto e = reader.next(40);
      if (!e.ok() || !*e) break;
      const auto* k = std::get_if<term::KeyEvent>(&**e);
      if (k && k->code == term::KeyCode::Char) out += static_cast<char>(k->ch);
      else out += '?';
    }
    return out;
  }
};

TEST(PictureDetection, AnswersOverThreeReadsComeThroughTheInputAndTypedKeysStay) {
  FakeTerminal t;
  t.env.term = "xterm-kitty";
  t.start_ui();
  // The terminal answers in three pieces, cut inside the sequences, while
  // the user types "a" and "b".
  const std::string answers = "a"s + std::string(kKittyAnswer) + std::string(kCellAnswer) + "b" + std::string(kAttributes);
  std::thread terminal([&] {
    for (const auto& piece : {answers.substr(0, 6), answers.substr(6, 14), answers.substr(20)}) {
      std::this_thread::sleep_for(30ms);
      t.send(piece);
    }
  });
  const std::optional<PictureSupport> support = detect_picture_support();
  terminal.join();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->protocol, PictureProtocol::Kitty);
  EXPECT_EQ(support->cell_width, 10);
  EXPECT_EQ(support->cell_height, 20);
  EXPECT_FALSE(support->through_tmux);
  ASSERT_EQ(t.written.size(), 1u);
  EXPECT_EQ(t.written[0], "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c");
  EXPECT_EQ(t.keys(), "ab");  // the typed keys, and nothing of the answers

  // Asked once: later calls give the same answer without a query.
  EXPECT_TRUE(detect_picture_support());
  EXPECT_EQ(terminal_picture_support("auto"), GlyphLevel::Pictures);
  EXPECT_EQ(terminal_picture_support("pictures"), GlyphLevel::Pictures);
  EXPECT_NE(terminal_picture_support("sextants"), GlyphLevel::Pictures);
  EXPECT_EQ(t.written.size(), 1u);
}

TEST(PictureDetection, TerminalsThatAreNotAskedGetNoQuery) {
  struct Case {
    PictureTerminal env;
    const char* why;
  };
  const Case cases[] = {
      {{.term = "", .term_program = ""}, "no TERM"},
      {{.term = "dumb", .term_program = ""}, "dumb"},
      {{.term = "linux", .term_program = ""}, "the console"},
      {{.term = "tmux-256color", .inside_tmux = true, .term_program = ""}, "tmux without passthrough"},
      {{.term = "tmux-256color", .inside_tmux = true, .tmux_passthrough = true, .term_program = "WezTerm"},
       "no kitty graphics inside tmux"},
  };
  for (const Case& c : cases) {
    FakeTerminal t;
    t.env = c.env;
    t.start_ui();
    t.send("x");
    EXPECT_FALSE(detect_picture_support()) << c.why;
    EXPECT_TRUE(t.written.empty()) << c.why;
    EXPECT_EQ(terminal_picture_support("pictures") == GlyphLevel::Pictures, false) << c.why;
    EXPECT_EQ(t.keys(), "x") << c.why;
  }
}

TEST(PictureDetection, InsideTmuxTheQueryIsWrappedAndOnlyKittyCounts) {
  for (const bool kitty : {true, false}) {
    FakeTerminal t;
    t.env = {.term = "tmux-256color", .inside_tmux = true, .tmux_passthrough = true, .term_program = ""};
    t.start_ui();
    t.send((kitty ? std::string(kKittyAnswer) : "") + std::string(kCellAnswer) + std::string(kAttributes));
    const std::optional<PictureSupport> support = detect_picture_support();
    ASSERT_EQ(t.written.size(), 1u);
    EXPECT_TRUE(t.written[0].starts_with("\x1bPtmux;\x1b\x1b_Gi=31")) << t.written[0];
    EXPECT_TRUE(t.written[0].ends_with("\x1b\x1b[c\x1b\\"));
    ASSERT_EQ(support.has_value(), kitty);  // sixel alone does not pass tmux
    if (kitty) {
      EXPECT_TRUE(support->through_tmux);
    }
    EXPECT_EQ(t.keys(), "");
  }
}

TEST(PictureDetection, NoPicturesWithoutAWholeAnswerOrACellSizeOrTheUi) {
  {  // The device attributes never come: what came is dropped, not typed.
    FakeTerminal t;
    t.start_ui(150ms);
    t.send(std::string(kKittyAnswer) + std::string(kCellAnswer) + "z");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(detect_picture_support());
    EXPECT_GE(std::chrono::steady_clock::now() - before, 140ms);
    EXPECT_EQ(t.keys(), "z");
  }
  {  // Kitty without a cell size and a window of 0 pixels; then of pixels.
    for (const unsigned pixels : {0u, 800u}) {
      FakeTerminal t;
      t.window = {80, 24, pixels, pixels * 3 / 5};
      t.start_ui();
      t.send(std::string(kKittyAnswer) + std::string(kAttributes));
      const std::optional<PictureSupport> support = detect_picture_support();
      EXPECT_EQ(support.has_value(), pixels > 0);
      if (support) {
        EXPECT_EQ(support->cell_width, 10);
      }
    }
  }
  {  // Before the UI runs nothing is asked.
    set_ui_terminal(std::nullopt);
    EXPECT_FALSE(terminal_ui_active());
    EXPECT_NE(terminal_picture_support("pictures"), GlyphLevel::Pictures);
  }
}

}  // namespace
}  // namespace quendral
