// BLAKE3 over 16 MiB in memory on each instruction set this processor has,
// fed in 1 MiB pieces as the checksum jobs feed it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/blake3/blake3.h"

namespace {

using namespace quendral;

void blake3_16mib(benchmark::State& state) {
  const auto simd = static_cast<Blake3Simd>(state.range(0));
  if (!blake3_simd_available(simd)) {
    state.SkipWithError("not on this processor");
    return;
  }
  std::vector<std::uint8_t> data(16 << 20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  for (auto _ : state) {
    Blake3 h(simd);
    for (std::size_t at = 0; at < data.size(); at += 1 << 20) h.update(data.data() + at, 1 << 20);
    benchmark::DoNotOptimize(h.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
// 0 portable, 1 SSE4.1, 2 AVX2, 3 AVX-512
BENCHMARK(blake3_16mib)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
