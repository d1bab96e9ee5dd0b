// The options kept for an engine: which values go to it and how, and the
// batch a started engine receives.

#include "core/engine/engine_settings.h"

#include <gtest/gtest.h>

#include "core/engine/uci_engine.h"
#include "tests/engine/fake_uci_engine.h"

namespace quendral {
namespace {

using V = EngineOptionValue;
// Checks how the values kept for an engine's options become setoption lines. The first two tests
// use hand-made options and fixed machine limits, one value at a time and then a whole batch,
// without a process. The last starts a scripted engine, so its options come from the handshake and
// the log shows what arrived. A refused value must surface as an error or a listed problem.
constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// Both numbers set ceilings in the cases below: half of 6 GiB is 3072 MiB, the highest Hash
// accepted, and 8 is the highest Threads.
const MachineLimits kSixGiB{6 * kGiB, 8};

EngineOption spin(std::string name, std::optional<std::int64_t> min, std::optional<std::int64_t> max) {
  return EngineOption{std::move(name), "spin", "", min, max, {}, std::nullopt};
}
EngineOption of_type(std::string name, std::string type, std::vector<std::string> choices = {}) {
  return EngineOption{std::move(name), std::move(type), "", std::nullopt, std::nullopt, std::move(choices), std::nullopt};
}

TEST(EngineSettings, ValuesAreCheckedAndWrittenAsUciSendsThem) {
  const EngineOption hash = spin("Hash", 1, 33554432);
  const EngineOption threads = spin("Threads", 1, 1024);
  const EngineOption check = of_type("Ponderish", "check");
  const EngineOption combo = of_type("Style", "combo", {"Solid", "Normal", "Risky"});
  const EngineOption text = of_type("SyzygyPath", "string");
  struct Case {
    const EngineOption* option;
    V value;
    // Lowers the ceiling for Hash from 3072 to 1024.
    bool cap;
    std::optional<std::string> sent;  // none: refused
  };
  // Numbers given as text lose outer spaces and a plus sign, but a float is refused even when
  // whole. Check values must be in lower case, while a combo choice matches in either case and
  // goes out in the engine's spelling. An empty string is sent as <empty>. Control characters are
  // refused because a newline would start a second command; 1024 bytes still pass, 1025 do not.
  const Case cases[] = {
      {&hash, V::of_integer(3072), false, "3072"},
      {&hash, V::of_integer(3073), false, std::nullopt},
      {&hash, V::of_integer(1024), true, "1024"},
      {&hash, V::of_integer(1025), true, std::nullopt},
      {&threads, V::of_integer(8), false, "8"},
      {&threads, V::of_integer(9), false, std::nullopt},
      {&hash, V::of_text(" 64 "), false, "64"},
      {&hash, V::of_text("+64"), false, "64"},
      {&hash, V::of_text("6 4"), false, std::nullopt},
      {&hash, V::of_text("+"), false, std::nullopt},
      {&hash, V::of_text(""), false, std::nullopt},
      {&hash, V::of_float(64.0), false, std::nullopt},
      {&check, V::of_bool(true), false, "true"},
      {&check, V::of_text("false"), false, "false"},
      {&check, V::of_text("True"), false, std::nullopt},
      {&combo, V::of_text("normal"), false, "Normal"},
      {&combo, V::of_text("wild"), false, std::nullopt},
      {&combo, V::of_integer(1), false, std::nullopt},
      {&text, V::of_text(""), false, "<empty>"},
      {&text, V::of_text("/tb"), false, "/tb"},
      {&text, V::of_text("a\tb"), false, std::nullopt},
      {&text, V::of_text("a\nsetoption name Hash value 1"), false, std::nullopt},
      {&text, V::of_text("a\xc2\x85"), false, std::nullopt},
      {&text, V::of_text(std::string(1024, 'x')), false, std::string(1024, 'x')},
      {&text, V::of_text(std::string(1025, 'x')), false, std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::string> sent = check_option_value(*c.option, c.value, c.cap, kSixGiB);
    if (c.sent) {
      ASSERT_TRUE(sent.ok()) << c.option->name << " " << c.value.text << c.value.integer;
      EXPECT_EQ(*sent, *c.sent);
    } else {
      EXPECT_FALSE(sent.ok()) << c.option->name << " " << c.value.text << c.value.integer;
    }
  }
  // The message must give the range in force, up to 3072, not the 33554432 the engine offered.
  Result<std::string> over = check_option_value(hash, V::of_integer(3073), false, kSixGiB);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().msg(),
            Message("chess.option_range", {{"option", "Hash"}, {"min", "1"}, {"max", "3072"}}));
  Result<std::string> wrong = check_option_value(check, V::of_text("True"), false, kSixGiB);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().msg(), Message("chess.option_bad", {{"option", "Ponderish"}}));
}

TEST(EngineSettings, BatchSendsKeptOptionsInKeyOrder) {
  const std::vector<EngineOption> offered = {
      spin("Threads", 1, 1024), of_type("UCI_LimitStrength", "check"), spin("UCI_Elo", 1320, 3190),
      spin("MultiPV", 1, 500),  of_type("Clear Hash", "button"),
  };
  EngineOptions engines;
  // Capitals sort before small letters, so "threads" comes after "UCI_Elo" and its 3 is the value
  // the engine sees last. "multipv" and the button are reported as unknown although the engine
  // offers both. An Elo kept without UCI_LimitStrength gets that option added at the end.
  engines["Fake"] = {{"Threads", V::of_integer(2)},   {"threads", V::of_integer(3)}, {"UCI_Elo", V::of_integer(1500)},
                     {"multipv", V::of_integer(3)},   {"Clear Hash", V::of_bool(true)}, {"Contempt", V::of_integer(1)}};
  const OptionBatch batch = engine_option_batch("Fake 1.2", offered, engines, false, kSixGiB);
  EXPECT_EQ(batch.text,
            "setoption name Threads value 2\n"
            "setoption name UCI_Elo value 1500\n"
            "setoption name Threads value 3\n"
            "setoption name UCI_LimitStrength value true\n");
  const Message unknown("chess.option_unknown");
  EXPECT_EQ(batch.problems, (std::vector<EngineProblem>{
                                {"Clear Hash", unknown}, {"Contempt", unknown}, {"multipv", unknown}}));

  // A kept UCI_LimitStrength wins over the added one, even when it is false and written in another
  // case.
  engines["Fake"] = {{"UCI_Elo", V::of_integer(1500)}, {"uci_limitstrength", V::of_bool(false)}};
  EXPECT_EQ(engine_option_batch("Fake", offered, engines, false, kSixGiB).text,
            "setoption name UCI_Elo value 1500\nsetoption name UCI_LimitStrength value false\n");
  EXPECT_EQ(engine_option_batch("Other 3", offered, engines, false, kSixGiB).text, "");
}

TEST(EngineSettings, StartedEngineGetsItsBatchInOneWrite) {
  testing::FakeUciEngine fake(
      "id name Fake 1.2\noption name Hash type spin default 16 min 1 max 64\noption name Move Overhead type spin default "
      "10 min 0 max 5000\nuciok\n");
  Result<UciEngine> engine = start_uci_engine(InstalledEngine{fake.program().string()}, [] { return false; });
  ASSERT_TRUE(engine.ok());
  EngineOptions engines;
  // 128 is above the 64 of the handshake, so Hash is refused whatever memory this machine has, and
  // the other option must still go out.
  engines["Fake"] = {{"Hash", V::of_integer(128)}, {"move overhead", V::of_text("30")}};
  Result<std::vector<EngineProblem>> problems = configure_engine(*engine, engines);
  // Quitting comes before the assertions because a failed ASSERT returns at once, and because the
  // expected log ends with the quit line.
  quit_engine(std::move(*engine));
  ASSERT_TRUE(problems.ok());
  ASSERT_EQ(problems->size(), 1u);
  EXPECT_EQ((*problems)[0].key, "Hash");
  EXPECT_EQ(fake.read("input.log"), "uci\nsetoption name Move Overhead value 30\nquit\n");
}

}  // namespace
}  // namespace quendral
