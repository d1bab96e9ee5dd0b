// The shared look for model servers: handed out at once, refreshed on one
// background thread at a time, made on the calling thread only when asked
// to wait.

#include "core/meaning/servers/server_look.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace quendral {
namespace {

class ServerLook : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_model_server_look();
    released_ = release_.get_future().share();
    set_look_maker([this] {
      ++looks_;
      released_.wait();
      LookResult look;
      look.machine.ram_gb = static_cast<std::uint64_t>(looks_.load());
      return look;
    });
  }
  void TearDown() override {
    set_look_maker({});
    forget_model_server_look();
  }
  // Waits until the background look has put its result in the cache.
  std::shared_ptr<const LookResult> wait_for_look() {
    for (int i = 0; i < 500; ++i) {
      if (auto look = look_for_model_servers_cached(false)) return look;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }
  std::atomic<int> looks_{0};
  std::promise<void> release_;
  std::shared_future<void> released_;
};

TEST_F(ServerLook, TheRunLoopNeverWaitsAndOneLookRunsAtATime) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(look_for_model_servers_cached(false), nullptr);
  EXPECT_EQ(look_for_model_servers_cached(false), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  release_.set_value();
  const auto look = wait_for_look();
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(looks_.load(), 1) << "a second call while the look ran started another";
  // Fresh: the same result again, without a look.
  EXPECT_EQ(look_for_model_servers_cached(false), look);
  EXPECT_EQ(look_for_model_servers_cached(true), look);
  EXPECT_EQ(looks_.load(), 1);
}

TEST_F(ServerLook, WaitingLooksOnTheCallingThreadAndOldResultsStayUsable) {
  release_.set_value();
  const auto first = look_for_model_servers_cached(true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(looks_.load(), 1);
  const auto second = look_for_model_servers();
  EXPECT_EQ(look_for_model_servers_cached(false), second);
  EXPECT_EQ(first->machine.ram_gb, 1u);
  EXPECT_EQ(second->machine.ram_gb, 2u);
}

}  // namespace
}  // namespace quendral
