// The shared look for model servers, as the run loop and the notices use
// it: handed out at once, made on the thread quendral-look one look at a
// time, made on the calling thread only when asked to wait. The look
// probes stand-in servers at the places the environment moves it to.

#include "core/meaning/servers/server_look.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/config/search_config.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/server_places.h"

namespace quendral {
namespace {

using nlohmann::json;
using testing::FakeModelServer;
using testing::ModelServerAnswer;
using testing::ModelServerRequest;
using testing::ServerPlaces;

// Settings that name no server of their own.
const SearchConfig kNothingSet = default_search_config();

// An Ollama whose list takes `delay` and holds the models named in `names`
// (read at each request), all of them chat models, none loaded.
class SlowOllama {
 public:
  explicit SlowOllama(std::chrono::milliseconds delay)
      : server_([this, delay](const ModelServerRequest& r) -> ModelServerAnswer {
          if (r.path == "/api/tags") {
            json models = json::array();
            for (int i = 0; i < count_.load(); ++i) models.push_back({{"name", "qwen3:" + std::to_string(i) + "b"}});
            return {200, json{{"models", models}}.dump(), delay};
          }
          if (r.path == "/api/show") return {200, R"({"capabilities": ["completion"]})"};
          if (r.path == "/api/ps") return {200, R"({"models": []})"};
          return {404, "{}"};
        }) {}
  FakeModelServer& server() { return server_; }
  void set_models(int count) { count_ = count; }

 private:
  std::atomic<int> count_{1};
  FakeModelServer server_;
};

// A look can be made empty only by a new process: the first look of one
// runs in a child of the test.
TEST(ServerLook, TheRunLoopNeverWaitsAndOneLookRunsAtATime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto first_look = [] {
    // In a block of its own: std::exit leaves the stack as it is, and the
    // stand-in nvidia-smi's folder goes with `places`.
    {
      SlowOllama ollama(std::chrono::milliseconds(400));
      ServerPlaces places({{11434, ollama.server().port()}});
      places.nvidia_smi("RTX, 12282");
      const auto fail = [](const char* why) {
        std::fprintf(stderr, "%s\n", why);
        std::_Exit(1);
      };
      const auto started = std::chrono::steady_clock::now();
      if (look_for_model_servers_cached(false, kNothingSet) != nullptr) fail("an empty cache handed out a look");
      if (look_for_model_servers_cached(false, kNothingSet) != nullptr) fail("a look in progress was handed out");
      if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(200)) fail("the caller waited");
      // The thread names itself as it starts; the list answer keeps it busy.
      bool named = false;
      for (int i = 0; i < 30 && !(named = ServerPlaces::look_thread_runs()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!named) fail("no thread quendral-look");
      std::shared_ptr<const LookResult> look;
      for (int i = 0; i < 500 && !look; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        look = look_for_model_servers_cached(false, kNothingSet);
      }
      if (!look) fail("the background look never finished");
      if (ollama.server().count("/api/tags") != 1) fail("a second call started another look");
      if (look->servers.size() != 1 || look->servers[0].kind != ServerKind::Ollama ||
          look->servers[0].models.size() != 1 || look->ratings != std::vector<std::uint8_t>{2})
        fail("the look does not hold the one Ollama, not rated");
      if (!look->machine.gpu || look->machine.gpu->name != "RTX" || look->machine.gpu->vram_gb != 12u)
        fail("the card of nvidia-smi is not in the look");
      // Fresh: the same result again, without probing.
      if (look_for_model_servers_cached(false, kNothingSet) != look || look_for_model_servers_cached(true, kNothingSet) != look)
        fail("a fresh look was not handed out again");
      if (ollama.server().count("/api/tags") != 1) fail("a fresh look probed again");
    }
    std::exit(0);
  };
  EXPECT_EXIT(first_look(), ::testing::ExitedWithCode(0), "");
}

TEST(ServerLook, WaitingLooksOnTheCallingThreadAndOldResultsStayUsable) {
  SlowOllama ollama(std::chrono::milliseconds(0));
  ServerPlaces places({{11434, ollama.server().port()}});
  places.nvidia_smi("RTX, 12282");
  const auto first = places.look_now();
  ASSERT_EQ(first->servers.size(), 1u);
  EXPECT_EQ(look_for_model_servers_cached(true, kNothingSet), first) << "a fresh look is handed out without a probe";
  EXPECT_EQ(ollama.server().count("/api/tags"), 1);

  ollama.set_models(3);
  const auto second = look_for_model_servers(kNothingSet);
  EXPECT_EQ(look_for_model_servers_cached(false, kNothingSet), second);
  EXPECT_EQ(first->servers[0].models.size(), 1u) << "the earlier look changed under its holder";
  EXPECT_EQ(second->servers[0].models.size(), 3u);
}

TEST(ServerLook, NothingListeningIsALookWithoutServers) {
  ServerPlaces places;
  places.nvidia_smi("RTX, 12282");
  (void)places.look_now();  // none of an earlier test's looks runs now
  const auto started = std::chrono::steady_clock::now();
  const auto look = look_for_model_servers(kNothingSet);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_TRUE(look->servers.empty());
  EXPECT_TRUE(look->ratings.empty());
  ASSERT_TRUE(look->machine.gpu);
  EXPECT_EQ(look->machine.gpu->vendor, GpuVendor::NVIDIA);
}

}  // namespace
}  // namespace quendral
