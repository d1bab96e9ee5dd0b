#pragma once
// How fast the configured meaning model makes vectors here: the benchmark
// of 64 sample passages and its sentence, and the notice before a change
// of model that makes every file be read again. Both load the engine in
// this process and block the caller meanwhile.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/config/search_config.h"
#include "core/helper/index_status.h"

namespace quendral {

// The key of the model [search] selects: "ollama:…", "openai:…" or the
// built-in model's.
std::string config_meaning_key(const SearchConfig& config);

struct MeaningBenchmark {
  std::string label;  // the model's key
  std::chrono::nanoseconds elapsed{0};
};

// The 64 benchmark passages: each "Passage k. " and the sample's words
// from word 7(k−1) round to the word before it.
std::vector<std::string> benchmark_passages();

// Times one request of the 64 passages after a warm-up of one.
// "meaning.bench_no_model" when the engine does not load.
Result<MeaningBenchmark> run_meaning_benchmark(const SearchConfig& config);

// "{n} passages a second with {engine}.", then, with files still to read,
// how long they take at that speed.
std::vector<Message> meaning_bench_sentences(const MeaningBenchmark& bench, const helper::Status& status);

// The benchmark run and worded.
Result<std::vector<Message>> meaning_bench_text(const SearchConfig& config, const helper::Status& status);

// The warning before a change from `current` to `changed` that makes the
// meaning of `files_done` files be read again; none when nothing is read
// again: no file has its meaning, the keys name one model, or Ollama lists
// both names with one digest. Timed on eight passages when the new engine
// answers.
std::optional<Message> meaning_change_text(const SearchConfig& current, const SearchConfig& changed,
                                           std::uint64_t files_done, std::uint64_t passages);

}  // namespace quendral
