// Test engine's body with fake engines: the chosen engine's name, its bare
// name, the options the user may set (spin options bounded by the
// machine), and a missing engine said as such.

#include "app/settings/engine_test_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/config/config.h"
#include "core/games/engine_options.h"
#include "core/i18n/language.h"
#include "tests/engine/fake_uci_engine.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

TEST(EngineTestJob, ListsTheOptionsTheUserMaySet) {
  set_language("en-GB");
  testing::FakeUciEngine fake(
      "id name Fake 1.2\n"
      "option name Clear Hash type button\n"
      "option name MultiPV type spin default 1 min 1 max 500\n"
      "option name uci_chess960 type check default false\n"
      "option name Ponder type check default false\n"
      "option name Threads type spin default 1 min 1 max 1024\n"
      "option name Style type combo default Normal var Solid var Normal\n"
      "uciok\n");
  Config config;
  config.chess.engine = fake.program().string();
  const EngineTestOutcome outcome = engine_test_job(config);
  ASSERT_FALSE(outcome.failed) << outcome.text;
  EXPECT_EQ(outcome.name, "Fake 1.2");
  EXPECT_EQ(outcome.text, "Fake");
  ASSERT_EQ(outcome.options.size(), 2u);
  EXPECT_EQ(outcome.options[0].name, "Threads");
  EXPECT_LE(outcome.options[0].max.value_or(0), static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency())));
  EXPECT_EQ(outcome.options[1].name, "Style");
  EXPECT_NE(fake.read("input.log").find("quit"), std::string::npos);

  config.chess.engine = (fake.dir() / "none").string();
  const EngineTestOutcome missing = engine_test_job(config);
  EXPECT_TRUE(missing.failed);
  EXPECT_EQ(missing.text.find("Chess engine " + (fake.dir() / "none").string() + " was not found"), 0u) << missing.text;
}

// Stockfish from its container: only the image the user named runs, exactly
// as written; without one the answer says how to name it.
TEST(EngineTestJob, TheContainerRunsOnlyTheImageTheUserNamed) {
  set_language("en-GB");
  testing::FakeUciEngine engine("id name Boxed 1\nuciok\n");
  testing::ScopedEnv env;
  env.set("PATH", engine.dir().string() + ":/usr/bin:/bin");
  testing::FakeRuntime podman(engine.dir(), "podman",
                              {{"image", "echo sha256:1"}, {"run", "exec '" + engine.program().string() + "'"},
                               {"kill", "true"}});
  Config config = default_config();
  config.preview.container = "podman";
  config.preview.tools["chess_engine"] = "container";

  const EngineTestOutcome without = engine_test_job(config);
  EXPECT_TRUE(podman.calls_of("run").empty());
  EXPECT_TRUE(podman.calls_of("image").empty());
  if (without.failed) {
    EXPECT_NE(without.text.find("No image for stockfish: set [preview.images] stockfish in the config"),
              std::string::npos)
        << without.text;
  } else {
    // An installed Stockfish outside PATH (/usr/games) serves instead.
    EXPECT_EQ(without.command.rfind("/usr/games/", 0), 0u) << without.command;
  }

  config.preview.images["stockfish"] = "example.org/me/stockfish:17";
  const EngineTestOutcome with = engine_test_job(config);
  ASSERT_FALSE(with.failed) << with.text;
  EXPECT_EQ(with.name, "Boxed 1");
  EXPECT_EQ(with.command, "example.org/me/stockfish:17");
  ASSERT_EQ(podman.calls_of("run").size(), 1u);
  const auto run = podman.calls_of("run")[0];
  EXPECT_NE(std::find(run.begin(), run.end(), "example.org/me/stockfish:17"), run.end());
}

}  // namespace
}  // namespace quendral
