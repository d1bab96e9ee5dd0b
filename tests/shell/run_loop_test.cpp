#include "app/shell/run_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "app/shell/app.h"
#include "tests/platform/scratch.h"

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

}  // namespace
}  // namespace quendral
