/*
 * Checks the sentences shown about the embedding model: the measured speed and time left, the
 * notice before a change of model, and where the model runs and why. The speed is the 64 benchmark
 * passages divided by the time they took, and the time left also draws on the helper's counts of
 * files and passages. Settings are reduced to a key of engine and model that names the model in
 * use. Most checks compare the rendered English text, so a change of wording in the messages shows
 * up here.
 */
#include "core/helper/meaning_benchmark.h"

#include <gtest/gtest.h>

#include "core/helper/meaning_device_text.h"
#include "core/i18n/render.h"

namespace quendral {
namespace {

// Renders the sentences and puts one space between them, so that a missing or an extra sentence
// changes the compared text.
std::string joined(const std::vector<Message>& sentences) {
  std::string out;
  for (const Message& m : sentences) out += (out.empty() ? "" : " ") + render(m);
  return out;
}

// 64 passages in 0.4 seconds make 160 a second. A time of zero is raised to a millisecond, giving
// 64 / 0.001 = 64000 and avoiding a division by zero. With no files pending, the sentence about
// the time left is dropped.
TEST(MeaningBenchTextTest, RateAndTimeLeftFromTheHelperCounts) {
  struct Case {
    double seconds;
    std::uint64_t pending, done, passages;
    std::string text;
  } cases[] = {
      {0.4, 0, 0, 0, "160.0 passages a second with openai:fake-embed."},
      {0.0, 0, 0, 0, "64000.0 passages a second with openai:fake-embed."},  // at least a millisecond
      {0.4, 12345, 0, 0,
       "160.0 passages a second with openai:fake-embed. At that speed the 12\u202f345 files still to go take "
       "about 2 minutes."},
      // 30 passages a file: 100 files take 0.4 × 100 × 30 / 64 = 18.75 s.
      {0.4, 100, 10, 300,
       "160.0 passages a second with openai:fake-embed. At that speed the 100 files still to go take about a "
       "minute."},
  };
  for (const Case& c : cases) {
    MeaningBenchmark bench{"openai:fake-embed",
                           std::chrono::nanoseconds(static_cast<std::int64_t>(c.seconds * 1e9))};
    helper::Status status;
    status.meaning_pending = c.pending;
    status.meaning_done = c.done;
    status.meaning_passages = c.passages;
    EXPECT_EQ(joined(meaning_bench_sentences(bench, status)), c.text) << c.seconds << " " << c.pending;
  }
}

// All passages use the same words, but each starts seven words later than the one before and wraps
// around. Passage 2 therefore begins with the eighth word, "every", and ends with the seven words
// moved to the back, "The harbour master keeps a ledger of".
TEST(MeaningBenchTextTest, PassagesHoldEveryWordRotatedBySeven) {
  const auto passages = benchmark_passages();
  ASSERT_EQ(passages.size(), 64u);
  EXPECT_EQ(passages[0].rfind("Passage 1. The harbour master keeps a ledger", 0), 0u);
  EXPECT_TRUE(passages[0].ends_with("to settle the shares."));
  EXPECT_EQ(passages[1].rfind("Passage 2. every boat that leaves", 0), 0u);
  EXPECT_TRUE(passages[1].ends_with("master keeps a ledger of"));
  // 118 words a passage, plus "Passage" and its number.
  for (const std::string& p : passages) EXPECT_EQ(std::count(p.begin(), p.end(), ' '), 119) << p;
}

// Engine names must match exactly: "Ollama" with a capital falls back to the built-in model. That
// model has a fixed key, so a model name set beside it has no effect.
TEST(MeaningModelKeyTest, ServerModelsByTheirKeyElseTheBuiltinModel) {
  struct Case {
    const char* engine;
    const char* model;
    const char* key;
  } cases[] = {
      {"ollama", "", "ollama:bge-m3:latest"},
      {"ollama", "qwen3-embedding:4b", "ollama:qwen3-embedding:4b"},
      {"openai", "fake-embed", "openai:fake-embed"},
      {"builtin", "ignored", "builtin:multilingual-e5-small@614241f6"},
      {"Ollama", "bge-m3", "builtin:multilingual-e5-small@614241f6"},
  };
  for (const Case& c : cases) {
    SearchConfig config;
    config.meaning_engine = c.engine;
    config.meaning_model = c.model;
    EXPECT_EQ(config_meaning_key(config), c.key) << c.engine << " " << c.model;
  }
}

// A notice needs stored meaning that the change would make useless. "bge-m3" and "bge-m3:latest"
// are the same model, so adding the tag gives none even with 5 files done.
TEST(MeaningChangeTextTest, NoNoticeWithoutStoredMeaningOrForTheSameModel) {
  SearchConfig ollama;
  ollama.meaning_engine = "ollama";
  ollama.meaning_model = "bge-m3";
  SearchConfig tagged = ollama;
  tagged.meaning_model = "bge-m3:latest";
  SearchConfig builtin;
  EXPECT_EQ(meaning_change_text(ollama, builtin, 0, 0), std::nullopt);
  EXPECT_EQ(meaning_change_text(ollama, tagged, 5, 50), std::nullopt);
  // The built-in model is not here: the time cannot be measured.
  const auto notice = meaning_change_text(ollama, builtin, 5, 50);
  ASSERT_TRUE(notice);
  EXPECT_EQ(render(*notice), "Changing the embedding model re-reads the meaning of 5 files.");
}

// The reason is shown only when the model runs on the CPU: the first row carries a fallback but
// still says just Metal. A failed probe prints its score with four decimals, and a failed load
// prints its detail.
TEST(MeaningDeviceTextTest, WhereTheModelRunsAndWhy) {
  using Why = helper::Fallback::Why;
  struct Case {
    helper::Runs runs;
    std::string text;
  } cases[] = {
      {{true, 2.0f, helper::Fallback{Why::failed, "lost", 0}}, "on the GPU (Metal)"},
      {{false, 0, std::nullopt}, "on the CPU"},
      {{false, 0, helper::Fallback{Why::chosen, {}, 0}}, "on the CPU (chosen in Settings)"},
      {{false, 0, helper::Fallback{Why::probe, {}, 0.97f}}, "on the CPU (the GPU's results differed from the CPU's (0.9700))"},
      {{false, 0, helper::Fallback{Why::load, "no memory", 0}}, "on the CPU (the GPU could not load the model: no memory)"},
      {{false, 0, helper::Fallback{Why::slower, {}, 0}}, "on the CPU (the GPU was slower than the CPU)"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(meaning_device_text(c.runs)), c.text);
}

}  // namespace
}  // namespace quendral
