// Reading and checking a complete config.toml (the default configuration as
// --dump-config writes it), leniently and strictly.
#include <benchmark/benchmark.h>

#include <string>

#include "core/config/config.h"
#include "core/config/config_loader.h"
#include "core/config/dump_config.h"

namespace {

using namespace quendral;

// The text is dumped once, before the loop, so only parsing it and destroying the resulting Config
// are timed.
void BM_ParseFullDefaultConfig(benchmark::State& state) {
  const std::string text = dump_config(default_config());
  for (auto _ : state) {
    Config c = parse_config_text(text);
    // Without this the compiler could drop work whose result nobody reads.
    benchmark::DoNotOptimize(c);
  }
  // Total bytes over all iterations, from which the library reports a rate per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFullDefaultConfig)->Unit(benchmark::kMicrosecond);

// Times the same text as BM_ParseFullDefaultConfig, so their times per iteration compare directly.
void BM_DeserializeFullDefaultConfig(benchmark::State& state) {
  const std::string text = dump_config(default_config());
  for (auto _ : state) {
    auto c = deserialize_config(text);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_DeserializeFullDefaultConfig)->Unit(benchmark::kMicrosecond);

}  // namespace
