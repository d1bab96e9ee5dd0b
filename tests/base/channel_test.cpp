/*
 * Checks that a channel hands out queued values in order and reports Closed only when the queue is
 * empty and the last sender is gone, and that a job leaves exactly one final event however it
 * ends. A sender or receiver is dropped by moving it into a local that dies with its block. Since
 * try_recv does not wait for a value, the tests join their threads before they drain the queue.
 */
#include "core/base/channel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/final_event.h"

namespace quendral {
namespace {

TEST(Channel, DeliversInOrderThenReportsClosedWhenAllSendersAreGone) {
  auto [tx, rx] = make_channel<int>();
  int v = 0;
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Empty);
  {
    // A copy is a second sender on the same queue, so both tx2 and tx must go before the channel
    // can close.
    Sender<int> tx2 = tx;
    tx.send(1);
    tx2.send(2);
  }
  { auto dropped = std::move(tx); }
  // Queued values come before the closed state.
  ASSERT_EQ(rx.try_recv(v), RecvStatus::Value);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(rx.try_recv(v), RecvStatus::Value);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Closed);
  EXPECT_TRUE(rx.closed());
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<std::string>();
  EXPECT_TRUE(tx.send("a"));
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send("b"));
  EXPECT_TRUE(tx.receiver_gone());
}

TEST(Channel, ManyProducersLoseNothing) {
  auto [tx, rx] = make_channel<int>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([tx = tx, t] {
      for (int i = 0; i < 1000; ++i) tx.send(t * 1000 + i);
    });
  { auto dropped = std::move(tx); }
  for (auto& th : threads) th.join();
  long sum = 0;
  int count = 0, v = 0;
  while (rx.try_recv(v) == RecvStatus::Value) {
    sum += v;
    ++count;
  }
  EXPECT_EQ(count, 4000);
  // The four threads together send each number from 0 to 3999 once, so the sum is 7998000; a value
  // lost while another came twice would keep the count but change the sum.
  EXPECT_EQ(sum, 3999L * 4000 / 2);
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Closed);
}

struct Ev {
  std::string what;
  bool final = false;
};

TEST(FinalEvent, ExactlyOneFinalEventOnEveryRoad) {
  struct Case {
    const char* name;
    std::function<void(FinalEvent<Ev>&)> body;
    std::string expected_final;
  };
  const std::vector<Case> cases = {
      {"finishes", [](FinalEvent<Ev>& f) { f.finish({"done", true}); }, "done"},
      {"finishes twice", [](FinalEvent<Ev>& f) { f.finish({"one", true}); f.finish({"two", true}); }, "one"},
      {"returns early", [](FinalEvent<Ev>& f) { f.send({"progress"}); }, "lost"},
      {"throws", [](FinalEvent<Ev>&) { throw std::runtime_error("x"); }, "lost"},
  };
  for (const auto& c : cases) {
    auto [tx, rx] = make_channel<Ev>();
    // Moving tx into the thread leaves no sender behind after the join, which the final check for
    // Closed needs.
    std::thread([tx = std::move(tx), &c]() mutable {
      run_job<Ev>(std::move(tx), [] { return Ev{"lost", true}; }, c.body);
    }).join();
    int finals = 0;
    std::string last;
    Ev e;
    while (rx.try_recv(e) == RecvStatus::Value)
      if (e.final) {
        ++finals;
        last = e.what;
      }
    EXPECT_EQ(finals, 1) << c.name;
    EXPECT_EQ(last, c.expected_final) << c.name;
    EXPECT_EQ(rx.try_recv(e), RecvStatus::Closed) << c.name;
  }
}

}  // namespace
}  // namespace quendral
