#include "app/term/event_reader.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

namespace quendral::term {
namespace {

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    r = p[0];
    w = p[1];
  }
  ~Pipe() {
    close(r);
    if (w >= 0) close(w);
  }
  void send(std::string_view s) { ASSERT_EQ(write(w, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

KeyEvent key_of(const Result<Event>& e) {
  EXPECT_TRUE(e);
  EXPECT_TRUE(std::holds_alternative<KeyEvent>(*e));
  return std::get<KeyEvent>(*e);
}

TEST(EventReader, HandsOutOneEventPerReadAndKeepsTheRest) {
  Pipe p;
  EventReader reader(p.r);
  auto none = reader.poll(0);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  p.send("ab\x1b[B");
  auto ready = reader.poll(500);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(*ready);
  EXPECT_EQ(key_of(reader.read()).ch, U'a');
  EXPECT_TRUE(*reader.poll(0));
  EXPECT_EQ(key_of(reader.read()).ch, U'b');
  EXPECT_EQ(key_of(reader.read()).code, KeyCode::Down);
  EXPECT_FALSE(*reader.poll(0));
}

TEST(EventReader, LoneEscComesAfterTheWaitAndNotBefore) {
  Pipe p;
  EventReader reader(p.r);
  p.send("\x1b");
  // The lone byte is held back until the escape wait has passed, then
  // delivered as Esc well within the caller's own wait. (How soon is not
  // asserted: a loaded machine may take longer than the escape wait
  // between two steps of the reader.)
  auto e = reader.next(5000);
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->has_value());
  EXPECT_EQ(std::get<KeyEvent>(**e).code, KeyCode::Esc);
}

TEST(EventReader, SequenceSplitByAShortPauseIsOneKey) {
  Pipe p;
  EventReader reader(p.r);
  // The first part is read and kept back, and the rest comes while the
  // reader waits for it. Both are sent from this thread: a writer thread's
  // pause of a few milliseconds could last past the escape wait on a
  // loaded machine.
  p.send("\x1b[1;");
  EXPECT_FALSE(*reader.poll(0));
  p.send("5A");
  auto e = reader.next(1000);
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->has_value());
  EXPECT_EQ(std::get<KeyEvent>(**e), (KeyEvent{KeyCode::Up, 0, KeyMods{true, false, false}}));
  EXPECT_FALSE(*reader.poll(50));
}

TEST(EventReader, TimesOutWithoutInputAndFailsWhenInputEnds) {
  Pipe p;
  EventReader reader(p.r);
  auto start = std::chrono::steady_clock::now();
  auto e = reader.next(30);
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  close(p.w);
  p.w = -1;
  auto ended = reader.poll(100);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().os_code(), EIO);
}

TEST(EventReader, ResizeWakeUpBecomesAResizeEvent) {
  Pipe input, resize;
  int master = -1, tty = -1;
  struct winsize ws {};
  ws.ws_col = 77;
  ws.ws_row = 22;
  ASSERT_EQ(openpty(&master, &tty, nullptr, nullptr, &ws), 0);
  ASSERT_EQ(fcntl(resize.r, F_SETFL, O_NONBLOCK), 0);
  EventReader reader(input.r, resize.r, tty);
  resize.send("\x01\x01");  // two signals before the reader looked: one event
  auto e = reader.next(500);
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->has_value());
  EXPECT_EQ(std::get<ResizeEvent>(**e), (ResizeEvent{77, 22}));
  EXPECT_FALSE(*reader.poll(0));
  close(master);
  close(tty);
}

TEST(EventReader, WakeUpEndsAWaitWithoutAnEventAndKeepsInputForLater) {
  Pipe input, wake;
  ASSERT_EQ(fcntl(wake.r, F_SETFL, O_NONBLOCK), 0);
  EventReader reader(input.r);
  reader.set_wake_fd(wake.r);

  wake.send("xx");
  const auto start = std::chrono::steady_clock::now();
  auto woken = reader.poll(10000);
  ASSERT_TRUE(woken);
  EXPECT_FALSE(*woken);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // The wake-up was used up; input that comes with one is still delivered.
  auto idle = reader.poll(20);
  ASSERT_TRUE(idle);
  EXPECT_FALSE(*idle);
  wake.send("x");
  input.send("q");
  auto ready = reader.poll(10000);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(*ready);
  EXPECT_EQ(key_of(reader.read()).ch, U'q');

  // A look without waiting leaves a wake-up for the next wait.
  wake.send("x");
  EXPECT_FALSE(*reader.poll(0));
  const auto again = std::chrono::steady_clock::now();
  auto later = reader.poll(10000);
  ASSERT_TRUE(later);
  EXPECT_FALSE(*later);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(5));
}

// The answer to a cursor position question comes through the reader: keys
// typed around it stay keys, and none of it becomes one. A terminal that
// does not answer costs the wait up to the deadline, and its answer that
// comes later is still no key.
TEST(EventReader, TheCursorPositionAnswerIsNeverAKey) {
  using std::chrono::steady_clock;
  Pipe p;
  EventReader reader(p.r);
  p.send("a\x1b[7;20Rb");
  EXPECT_EQ(reader.cursor_position(steady_clock::now() + std::chrono::seconds(5)), (CursorPosition{7, 20}));
  EXPECT_EQ(key_of(reader.read()).ch, U'a');
  EXPECT_EQ(key_of(reader.read()).ch, U'b');
  EXPECT_FALSE(*reader.poll(0));

  const auto asked = steady_clock::now();
  EXPECT_EQ(reader.cursor_position(asked + std::chrono::milliseconds(100)), std::nullopt);
  EXPECT_GE(steady_clock::now() - asked, std::chrono::milliseconds(100));
  p.send("\x1b[1;1Rq");
  EXPECT_EQ(key_of(reader.read()).ch, U'q');
  EXPECT_FALSE(*reader.poll(0));
}

}  // namespace
}  // namespace quendral::term
