/*
 * Times how fast a meaning model embeds made-up passages and turns that speed into estimates of
 * the work ahead. The benchmark loads the configured engine, warms it up, times one request, and
 * meaning_bench_sentences scales the result to the files still pending. The change notice first
 * rules out the cases where nothing has to be read again, and only then times the new engine on a
 * smaller set. A failure of the benchmark is an error for the caller; in the change notice it only
 * leaves out the time.
 */
#include "core/helper/meaning_benchmark.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <variant>

#include "core/i18n/grouped_count.h"
#include "core/i18n/plural.h"
#include "core/index/long_files_summary.h"
#include "core/indexer/meaning_pass.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/ollama_digest.h"
#include "core/meaning/query_embedding.h"

namespace quendral {

namespace {

constexpr std::string_view kSample =
    "The harbour master keeps a ledger of every boat that leaves before dawn, with the tide, the wind and the "
    "name of whoever signed for the fuel. When the catch comes back in the afternoon, each crate is weighed on "
    "the scale by the slipway and written down beside the boat it came from. At the end of the month the "
    "cooperative reads the ledger in the hall, and the money from the market is split by weight, by days at sea "
    "and by the repairs each crew paid for. The older members like to say that the book has never been wrong in "
    "forty years, and that nobody has found a better way to settle the shares.";

constexpr std::size_t kBenchPassages = 64;
constexpr std::size_t kChangePassages = 8;

Error embed_failure(const EmbedError& error) { return Error::message(Message::as_is(error.message)); }

// The engine [search] names, or the reason there is none.
Result<std::shared_ptr<MeaningEngine>> engine_for(const SearchConfig& config) {
  auto engine = load_meaning_engine(config);
  if (engine) return engine;
  return Error::message("meaning.bench_no_model");
}

std::vector<std::string> change_passages() {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kChangePassages; ++i) {
    // The number keeps the passages different from one another; each text is its own sentence six
    // times over.
    const std::string sentence = "Passage " + std::to_string(i) +
                                 " of a long file: the budget, the launch plan and the notes from the meeting, "
                                 "written out in plain words. ";
    std::string text;
    for (int k = 0; k < 6; ++k) text += sentence;
    out.push_back(std::move(text));
  }
  return out;
}

std::uint64_t whole_seconds(double seconds) {
  // Written as a negation so that NaN also gives 0; `seconds <= 0` would let it through to the
  // cast, which is undefined for it.
  if (!(seconds > 0)) return 0;
  // 2^64 is about 1.845e19, and converting a double that large to uint64_t is undefined, so
  // estimates near it stop at the maximum.
  if (seconds >= 1.8e19) return UINT64_MAX;
  return static_cast<std::uint64_t>(seconds);
}

// Two names that Ollama lists with one digest: the same weights. Only an
// Ollama engine has a digest, so no other engine is loaded for it.
bool same_ollama_model(const SearchConfig& current, const SearchConfig& changed) {
  std::optional<std::string> digests[2];
  const SearchConfig* configs[2] = {&current, &changed};
  for (int i = 0; i < 2; ++i) {
    if (configs[i]->meaning_engine != "ollama") return false;
    // An engine that does not load leaves its digest empty, which the comparison below takes as
    // not known to be the same.
    if (const auto engine = load_meaning_engine(*configs[i])) digests[i] = ollama_model_digest(*engine);
  }
  // Two empty optionals compare equal, so the first is tested for a value; without that, two
  // failed lookups would pass for one model.
  return digests[0] && digests[0] == digests[1];
}

}  // namespace

// Works from the configuration alone, loading no engine. Any engine name other than "ollama" and
// "openai" gives the built-in model's key.
std::string config_meaning_key(const SearchConfig& config) {
  if (config.meaning_engine == "ollama" || config.meaning_engine == "openai") {
    const ModelServer server = model_server_from_config(config);
    return meaning_model_key(server.openai, server.model);
  }
  return std::string(kBuiltinMeaningModelKey);
}

std::vector<std::string> benchmark_passages() {
  std::vector<std::string> words;
  std::istringstream in{std::string(kSample)};
  for (std::string word; in >> word;) words.push_back(word);
  std::vector<std::string> out;
  for (std::size_t k = 1; k <= kBenchPassages; ++k) {
    std::string text = "Passage " + std::to_string(k) + ".";
    // Passage 1 starts at word 0, passage 2 at word 7, passage 3 at word 14, wrapping at the end
    // of the sample. So every passage has the same words, and nearly the same length, in a shifted
    // order.
    const std::size_t start = (7 * (k - 1)) % words.size();
    for (std::size_t i = 0; i < words.size(); ++i) text += " " + words[(start + i) % words.size()];
    out.push_back(std::move(text));
  }
  return out;
}

Result<MeaningBenchmark> run_meaning_benchmark(const SearchConfig& config) {
  auto engine = engine_for(config);
  if (!engine) return engine.error();
  const std::vector<std::string> passages = benchmark_passages();
  // Done before the clock starts, so that work the engine does only for its first request stays
  // out of the measured time. A failing engine is also reported here, before the full request is
  // sent.
  if (auto warm = embed_passages(**engine, {passages.front()}); std::holds_alternative<EmbedError>(warm))
    return embed_failure(std::get<EmbedError>(warm));
  const auto start = std::chrono::steady_clock::now();
  if (auto all = embed_passages(**engine, passages); std::holds_alternative<EmbedError>(all))
    return embed_failure(std::get<EmbedError>(all));
  const auto end = std::chrono::steady_clock::now();
  MeaningBenchmark bench;
  bench.label = engine_model_key(**engine);
  bench.elapsed = std::max(std::chrono::nanoseconds(0), std::chrono::duration_cast<std::chrono::nanoseconds>(end - start));
  return bench;
}

std::vector<Message> meaning_bench_sentences(const MeaningBenchmark& bench, const helper::Status& status) {
  // At least a millisecond, so that the division below cannot be by zero. An elapsed time of 2 s
  // gives a rate of "32.0".
  const double seconds = std::max(0.001, std::chrono::duration<double>(bench.elapsed).count());
  char rate[48];
  std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(kBenchPassages) / seconds);
  std::vector<Message> out{Message("meaning.bench", {{"n", rate}, {"engine", bench.label}})};
  if (status.meaning_pending == 0) return out;
  // The average passages of a file already done, taken as typical of those pending; with none done
  // yet, one passage a file is assumed.
  const double per_file = status.meaning_done != 0
                              ? static_cast<double>(status.meaning_passages) / static_cast<double>(status.meaning_done)
                              : 1.0;
  // With 64 passages in 2 s, 100 files pending and 3 passages a file, this is 2 * 100 * 3 / 64 =
  // 9.375, shown as 9 seconds.
  const double estimate =
      seconds * static_cast<double>(status.meaning_pending) * per_file / static_cast<double>(kBenchPassages);
  out.emplace_back("meaning.bench_left",
                   std::vector<MessageArg>{{"files", localize_digits(grouped_count(status.meaning_pending))},
                                           message_arg("time", format_time_estimate(whole_seconds(estimate)))});
  return out;
}

Result<std::vector<Message>> meaning_bench_text(const SearchConfig& config, const helper::Status& status) {
  auto bench = run_meaning_benchmark(config);
  if (!bench) return bench.error();
  return meaning_bench_sentences(*bench, status);
}

std::optional<Message> meaning_change_text(const SearchConfig& current, const SearchConfig& changed,
                                           std::uint64_t files_done, std::uint64_t passages) {
  if (files_done == 0) return std::nullopt;
  // Comparing the keys needs no engine, so it comes before the digest check, which may load two.
  if (same_model_key(config_meaning_key(current), config_meaning_key(changed))) return std::nullopt;
  if (same_ollama_model(current, changed)) return std::nullopt;
  const std::vector<std::string> texts = change_passages();
  const auto start = std::chrono::steady_clock::now();
  // Stays false both when the engine does not load and when it answers with an error; the notice
  // is then given without a time.
  bool timed = false;
  if (auto engine = load_meaning_engine(changed))
    timed = std::holds_alternative<std::vector<MeaningVector>>(embed_passages(*engine, texts));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string n = std::to_string(files_done);
  if (!timed) return Message("search.meaning_change_untimed", {{"n", n}});
  // Each file counts for at least one passage, so a passage count of zero or below the file count
  // cannot shrink the estimate. With 0.5 s for the eight passages and 1000 passages to redo, it is
  // 62.5, shown as 62 seconds.
  const double estimate = elapsed / static_cast<double>(kChangePassages) *
                          static_cast<double>(std::max(passages, files_done));
  return Message("search.meaning_change", {{"n", n}, message_arg("time", format_time_estimate(whole_seconds(estimate)))});
}

}  // namespace quendral
