// The built-in meaning model's benchmark, for bench/encoder.sh. The model
// folder is the one the program uses under $HOME's cache.
//
//   quendral_encoder_driver ids [N]
//       prints the token ids of the benchmark's 64 passages (its first N)
//       as the engine reads them ("passage: " first), one JSON list of lists
//   quendral_encoder_driver bench [N]
//       runs run_meaning_benchmark and prints the milliseconds of its timed
//       request of 64 passages; with N below 64, times a request of the
//       first N the same way (after a warm-up of one)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "core/config/search_config.h"
#include "core/helper/meaning_benchmark.h"
#include "core/meaning/builtin_encoder.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/query_embedding.h"

using namespace quendral;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quendral_encoder_driver ids|bench [N]\n");
    return 2;
  }
  std::vector<std::string> passages = benchmark_passages();
  const std::size_t all = passages.size();
  if (argc > 2) {
    const unsigned long wanted = std::strtoul(argv[2], nullptr, 10);
    if (wanted == 0) {
      std::fprintf(stderr, "N: a count of passages from 1 to %zu\n", all);
      return 2;
    }
    passages.resize(std::min<std::size_t>(all, wanted));
  }
  if (std::strcmp(argv[1], "ids") == 0) {
    const auto folder = builtin_meaning_model_dir();
    auto encoder = folder ? load_builtin_encoder(*folder) : Result<std::shared_ptr<const BuiltinEncoder>>(
                                                                Error::message("encoder.bad", {{"what", "no cache"}}));
    if (!encoder) {
      std::fprintf(stderr, "the model does not load: %s\n", encoder.error().debug_text().c_str());
      return 1;
    }
    std::string out = "[";
    for (const std::string& passage : passages) {
      out += out.size() > 1 ? ",[" : "[";
      bool first = true;
      for (std::uint32_t id : (*encoder)->tokenizer.encode("passage: " + passage)) {
        out += (first ? "" : ",") + std::to_string(id);
        first = false;
      }
      out += "]";
    }
    std::printf("%s]\n", out.c_str());
    return 0;
  }
  SearchConfig config;
  config.meaning = true;
  config.meaning_engine = "builtin";
  if (passages.size() < all) {
    const auto engine = load_meaning_engine(config);
    if (!engine || std::holds_alternative<EmbedError>(embed_passages(*engine, {passages.front()}))) {
      std::fprintf(stderr, "the model does not load\n");
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    if (std::holds_alternative<EmbedError>(embed_passages(*engine, passages))) {
      std::fprintf(stderr, "the passages were not read\n");
      return 1;
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return 0;
  }
  auto bench = run_meaning_benchmark(config);
  if (!bench) {
    std::fprintf(stderr, "the benchmark failed: %s\n", bench.error().debug_text().c_str());
    return 1;
  }
  std::printf("%.3f\n", std::chrono::duration<double, std::milli>(bench->elapsed).count());
  return 0;
}
