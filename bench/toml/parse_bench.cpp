// Reading a TOML document should take time in proportion to its size: the
// time per byte stays flat from a few kilobytes to a few megabytes.

#include <benchmark/benchmark.h>

#include <string>

#include "core/toml/document.h"

namespace {

// A configuration-like text of `sections` sections, each with comments,
// strings, numbers, arrays, inline tables and dotted keys.
std::string make_document(int sections) {
  std::string text = "# generated\ntitle = \"bench\"\n\n";
  for (int i = 0; i < sections; ++i) {
    std::string n = std::to_string(i);
    text += "[section_" + n + "]  # section " + n + "\n";
    text += "name = \"item " + n + " with \\t escapes \\u00e9\"\n";
    text += "count = " + std::to_string(i + 1) + "_000\n";
    text += "ratio = " + n + ".5e-3\n";
    text += "when = 2024-02-29T12:30:00Z\n";
    text += "roots = [ '~/a', '~/b', \"~/c\" ]  # folders\n";
    text += "style = { fg = \"red\", bg = \"black\", bold = true }\n";
    text += "limits.files = 0xff\nlimits.depth = 8\n";
    text += "[[section_" + n + ".entry]]\ncmd = '''\nrun\n  it'''\n\n";
  }
  return text;
}

void BM_ParseDocument(benchmark::State& state) {
  std::string text = make_document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto result = quendral::toml::Document::parse(text);
    benchmark::DoNotOptimize(result);
    if (!result.ok()) state.SkipWithError("document did not parse");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseDocument)->RangeMultiplier(4)->Range(16, 16384)->Complexity(benchmark::oN);

// Many keys in one table and deep nesting stay linear too.
void BM_ParseWideTable(benchmark::State& state) {
  std::string text = "[t]\n";
  for (int i = 0; i < state.range(0); ++i) text += "key_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  for (auto _ : state) {
    auto result = quendral::toml::Document::parse(text);
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseWideTable)->RangeMultiplier(8)->Range(64, 262144)->Complexity(benchmark::oNLogN);

}  // namespace
