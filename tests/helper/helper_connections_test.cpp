// The helper's connections are bounded: no more than its limit are served
// at once (the next waits and is answered when one ends), and a connection
// that stays silent is dropped in every state, before its hello and after.
// Served here in the test's own process over loopback, with short limits.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/helper/connection.h"
#include "core/helper/helper_token.h"
#include "tests/support/helper_process.h"
#include "tests/support/loopback_listener.h"

namespace quendral::helper {
namespace {

using quendral::testing::hello_line;
using quendral::testing::HelperLine;
using Clock = std::chrono::steady_clock;

// Whether a line comes on `line` within `limit`, without reading it.
bool line_waiting_within(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

class HelperConnectionLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    state = fresh_helper_state();
    state.token = make_helper_token();
    state.limits.most = 4;
    state.limits.hello = std::chrono::milliseconds(800);
    state.limits.silence = std::chrono::milliseconds(1500);
    const testing::LoopbackListener listener = testing::listen_on_loopback(128);
    ASSERT_GE(listener.fd, 0);
    port = listener.port;
    *state.listener = OwnedFd(listener.fd);
    acceptor = std::thread(accept_connections, state);
  }
  void TearDown() override {
    ::shutdown(state.listener->get(), SHUT_RDWR);
    acceptor.join();
    // The served connections end within their silence limit.
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (state.open_connections->load() != 0 && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::unique_ptr<HelperLine> admitted() {
    auto line = std::make_unique<HelperLine>(port);
    EXPECT_TRUE(line->ask(hello_line(state.token, "2.34.0")));
    return line;
  }

  HelperState state;
  int port = 0;
  std::thread acceptor;
};

TEST_F(HelperConnectionLimits, AtMostTheLimitAreServedAndTheNextWhenOneEnds) {
  std::vector<std::unique_ptr<HelperLine>> held;
  for (int i = 0; i < 4; ++i) held.push_back(admitted());
  EXPECT_EQ(state.open_connections->load(), 4u);

  // The fifth waits unanswered while four are served ...
  HelperLine fifth(port);
  ASSERT_TRUE(fifth.send(hello_line(state.token, "2.34.0") + "\n"));
  EXPECT_FALSE(line_waiting_within(fifth.fd(), std::chrono::milliseconds(400)));
  EXPECT_EQ(state.open_connections->load(), 4u);

  // ... and is answered once one of them ends.
  const auto freed = Clock::now();
  held.pop_back();
  EXPECT_TRUE(fifth.read_line());
  EXPECT_LT(Clock::now() - freed, std::chrono::seconds(1));
  EXPECT_TRUE(fifth.ask(R"({"op":"status"})"));
  EXPECT_LE(state.open_connections->load(), 4u);
}

TEST_F(HelperConnectionLimits, ASilentConnectionIsDroppedBeforeAndAfterItsHello) {
  HelperLine before(port);  // never says hello
  auto after = admitted();  // says hello, then nothing
  auto talking = admitted();
  const auto began = Clock::now();
  // One that keeps asking stays.
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(talking->ask(R"({"op":"status"})")) << i;
  }
  EXPECT_TRUE(before.closed_by_helper());
  EXPECT_TRUE(after->closed_by_helper());
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
  EXPECT_TRUE(talking->ask(R"({"op":"status"})"));
}

}  // namespace
}  // namespace quendral::helper
