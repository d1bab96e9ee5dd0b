// The UCI engine as a process: the handshake read from fake engines, the
// time it may take, the stop, the end of the engine with everything it
// started, and the container run line.

#include "core/engine/uci_engine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/engine/fake_uci_engine.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using testing::FakeUciEngine;

const StopTest kNoStop = [] { return false; };

// Gone, or left only as a zombie for its new parent to collect.
bool process_gone(pid_t pid) {
  // Up to 200 tries 10 ms apart give the process about two seconds to go. Signal 0 delivers
  // nothing and only asks whether the pid exists.
  for (int i = 0; i < 200; ++i) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name stands in parentheses and may itself hold spaces or ")", so the last ")" is
    // the one to look for. The state letter comes two characters later: in "12 (sh) Z 1" the
    // bracket is at 6 and Z at 8.
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Waits up to about two seconds for a script to write its pid. The final newline shows that the
// whole number has arrived, not just its first digits. On timeout it gives -1, which callers must
// rule out before using kill, where -1 addresses every process that may be signalled.
pid_t read_pid(const FakeUciEngine& fake, const std::string& name) {
  for (int i = 0; i < 200; ++i) {
    const std::string text = fake.read(name);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

TEST(UciEngine, HandshakeReadsNameAndOptionLines) {
  FakeUciEngine fake(
      "id author Someone\r\n"
      "id name Fake 1.2\r\n"
      "option name Skill Level type spin default 20 min 0 max 20\r\n"
      "option name Clear Hash type button\r\n"
      "option name SyzygyPath type string default <empty>\r\n"
      "option name Style type combo default Normal var Solid var Normal var Risky\r\n"
      "option name UCI Elo default value type spin\r\n"
      "option name NoType default 3\r\n"
      "option name type check\r\n"
      "option name Odd type spin min abc max 5 x\r\n"
      "uciok\r\n");
  Result<UciEngine> engine = start_uci_engine(InstalledEngine{fake.program().string()}, kNoStop);
  ASSERT_TRUE(engine.ok()) << engine.error().debug_text();
  EXPECT_EQ(engine->name, "Fake 1.2");
  const std::vector<EngineOption>& o = engine->options;
  // Eight option lines go in and six come out. The lines end in "\r\n", and no "\r" may be left in
  // a name or value.
  ASSERT_EQ(o.size(), 6u);
  EXPECT_EQ(o[0], (EngineOption{"Skill Level", "spin", "20", 0, 20, {}, std::nullopt}));
  EXPECT_EQ(o[1], (EngineOption{"Clear Hash", "button", "", std::nullopt, std::nullopt, {}, std::nullopt}));
  // The word "<empty>" stands for an empty default and is not kept as text.
  EXPECT_EQ(o[2], (EngineOption{"SyzygyPath", "string", "", std::nullopt, std::nullopt, {}, std::nullopt}));
  EXPECT_EQ(o[3], (EngineOption{"Style", "combo", "Normal", std::nullopt, std::nullopt, {"Solid", "Normal", "Risky"},
                                std::nullopt}));
  // A name runs on until the word "type", so "default value" before it belongs to the name.
  EXPECT_EQ(o[4].name, "UCI Elo default value");
  EXPECT_EQ(o[4].type, "spin");
  // "name" without words and an option without "type" are dropped; "max 5 x"
  // reads x as a new max.
  EXPECT_EQ(o[5], (EngineOption{"Odd", "spin", "", std::nullopt, std::nullopt, {}, std::nullopt}));
  // The engine is moved away here, and `o` refers into it, so the options must be checked before
  // this.
  quit_engine(std::move(*engine));
}

TEST(UciEngine, KeepsAThousandOptions) {
  std::string handshake = "id name Many\n";
  // The names run from O0 to O1000, one more than is kept. O1000 is dropped, and the handshake
  // still succeeds.
  for (int i = 0; i < 1001; ++i) handshake += "option name O" + std::to_string(i) + " type check default false\n";
  FakeUciEngine fake(handshake + "uciok\n");
  Result<UciEngine> engine = start_uci_engine(InstalledEngine{fake.program().string()}, kNoStop);
  ASSERT_TRUE(engine.ok());
  ASSERT_EQ(engine->options.size(), 1000u);
  EXPECT_EQ(engine->options.back().name, "O999");
  quit_engine(std::move(*engine));
}

// An engine behind a wrapper script that never says "uciok": the handshake
// ends after its time with the engine's failure, and the wrapper, the
// engine behind it and anything else it started are all gone.
TEST(UciEngine, SilentEngineFailsInTimeAndLeavesNothingRunning) {
  FakeUciEngine fake("id name Mute\n");
  const std::filesystem::path wrapper = fake.dir() / "wrapper";
  // sh gives a background command /dev/null as its input, so "<&0" hands the engine the wrapper's
  // own. Each "$!" records the pid of the command just started, and "wait" keeps the wrapper alive
  // as the process that was launched.
  FakeUciEngine::write_program(wrapper, "#!/bin/sh\n"
                                        "sleep 300 &\n"
                                        "echo $! > '" + (fake.dir() / "sleeper").string() + "'\n"
                                        "'" + fake.program().string() + "' <&0 &\n"
                                        "echo $! > '" + (fake.dir() / "engine_pid").string() + "'\n"
                                        "wait\n");
  const auto began = std::chrono::steady_clock::now();
  Result<UciEngine> engine = start_uci_engine(InstalledEngine{wrapper.string()}, kNoStop, 300ms);
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(engine.ok());
  EXPECT_TRUE(is_engine_failed(engine.error())) << engine.error().debug_text();
  // The bound leaves room beyond the 300 ms handshake for ending the processes, yet is far below
  // the 300 seconds the sleeper would last.
  EXPECT_LT(took, 2s);
  const pid_t sleeper = read_pid(fake, "sleeper");
  const pid_t inner = read_pid(fake, "engine_pid");
  // A pid of -1 or 0 would make kill address other processes, so both are checked before
  // process_gone.
  ASSERT_GT(sleeper, 0);
  ASSERT_GT(inner, 0);
  EXPECT_TRUE(process_gone(sleeper));
  EXPECT_TRUE(process_gone(inner));
}

TEST(UciEngine, EngineThatEndsDuringTheHandshakeFails) {
  FakeUciEngine fake;
  const std::filesystem::path quits = fake.dir() / "quits";
  FakeUciEngine::write_program(quits, "#!/bin/sh\necho 'id name Gone'\nexit 0\n");
  Result<UciEngine> engine = start_uci_engine(InstalledEngine{quits.string()}, kNoStop);
  ASSERT_FALSE(engine.ok());
  EXPECT_TRUE(is_engine_failed(engine.error())) << engine.error().debug_text();

  // A program that cannot be found is an error of another kind than an engine that started and
  // then failed.
  Result<UciEngine> missing = start_uci_engine(InstalledEngine{(fake.dir() / "no-such-engine").string()}, kNoStop);
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(is_engine_failed(missing.error()));
}

TEST(UciEngine, StopIsSeenWithinATenthOfASecond) {
  FakeUciEngine fake("id name Slow\n");
  std::atomic<bool> stop{false};
  // The stopper thread writes this before it sets `stop`, so whoever sees the stop can also read
  // its time.
  std::atomic<std::chrono::steady_clock::time_point::rep> stopped_at{0};
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    stopped_at = std::chrono::steady_clock::now().time_since_epoch().count();
    stop = true;
  });
  Result<UciEngine> engine = start_uci_engine(InstalledEngine{fake.program().string()}, [&] { return stop.load(); });
  // Taken before the join, so that waiting for the thread does not count towards the measured
  // time.
  const auto returned = std::chrono::steady_clock::now().time_since_epoch().count();
  stopper.join();
  ASSERT_FALSE(engine.ok());
  EXPECT_TRUE(engine.error().is_stopped());
  // The stop is seen within 100 ms; the engine leaves at once on "quit".
  EXPECT_LT(std::chrono::steady_clock::duration(returned - stopped_at.load()), 180ms);
}

TEST(UciEngine, ContainerEngineRunsWithoutNetworkAndIsKilledByName) {
  FakeUciEngine fake;
  const std::filesystem::path runtime = fake.dir() / "podman";
  FakeUciEngine::write_program(runtime, "#!/bin/sh\n"
                                        "echo \"$*\" >> '" + (fake.dir() / "runtime.log").string() + "'\n"
                                        "[ \"$1\" = run ] && exec '" + fake.program().string() + "'\n"
                                        "exit 0\n");
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    Result<UciEngine> engine = start_uci_engine(ContainerEngine{runtime.string(), "example/stockfish:1"}, kNoStop);
    ASSERT_TRUE(engine.ok()) << engine.error().debug_text();
    ASSERT_TRUE(engine->container_name);
    // The name is copied out because quit_engine takes the engine away.
    names.push_back(*engine->container_name);
    quit_engine(std::move(*engine));
  }
  const std::string prefix = "quendral-stockfish-" + std::to_string(::getpid()) + "-";
  ASSERT_TRUE(names[0].starts_with(prefix)) << names[0];
  // Containers started earlier in this process may have moved the counter, so only the step
  // between the two names is checked: if the first ends in 4, the second must end in 5.
  const int first = std::stoi(names[0].substr(prefix.size()));
  EXPECT_EQ(names[1], prefix + std::to_string(first + 1));

  const std::string log = fake.read("runtime.log");
  const std::string head = "run --rm -i --network=none --security-opt label=disable --name " + names[0] + " ";
  ASSERT_TRUE(log.starts_with(head)) << log;
  // Only the start of the run line and the image at its end are fixed; options between them may
  // change without breaking the test.
  const std::string first_line = log.substr(0, log.find('\n'));
  EXPECT_TRUE(first_line.ends_with(" example/stockfish:1")) << first_line;
  // The newlines on both sides make this match a whole logged line, so a name that merely begins
  // the same does not count.
  EXPECT_NE(log.find("\nkill " + names[0] + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nkill " + names[1] + "\n"), std::string::npos) << log;
}

TEST(UciEngine, BareNameDropsVersionWords) {
  // The name ends before its first version word, and what follows goes too: "Stockfish 16.1 dev"
  // gives "Stockfish". "V13" counts as a version but "vv" does not, and an empty or blank name
  // becomes "engine".
  const std::pair<const char*, const char*> cases[] = {
      {"Stockfish 17", "Stockfish"},         {"Stockfish dev-abc", "Stockfish"}, {"Komodo Dragon 3.3", "Komodo Dragon"},
      {"Berserk V13", "Berserk"},            {"Engine vv", "Engine vv"},         {"", "engine"},
      {"Stockfish 16.1 dev", "Stockfish"},   {"Stockfish", "Stockfish"},        {"  ", "engine"},
      {"Fake 1.2", "Fake"},
  };
  for (const auto& [id, bare] : cases) EXPECT_EQ(engine_name_and_version(id), bare) << id;
}

}  // namespace
}  // namespace quendral
