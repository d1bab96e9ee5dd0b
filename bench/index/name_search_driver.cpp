// Name search over a large tree, in-process, for bench/search.sh.
//
//   quendral_name_search_driver make TREE [TOP [empty]]    makes the tree
//       (about 1,000,000 paths: TOP (100) x 100 folders of 99 files, names
//       drawn from 60 words so that each word is in about 16,500 names at
//       100, and 10 files named "quokka-N.dat"); each file holds one line
//       feed, or nothing with "empty", so that a tree of millions of names
//       takes inodes and no data blocks
//   quendral_name_search_driver search TREE RUNS WORD...
//       builds the name index of TREE once, then for each word searches it
//       RUNS times warm, writing every hit's path to /dev/null, and prints
//       the hits, the total and the median, fastest and mean time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/index/name_search.h"
#include "tests/support/name_index_builder.h"

namespace fs = std::filesystem;
using namespace quendral;

namespace {

const char* const kWords[] = {
    "alpha",   "bravo",   "canyon",  "delta",  "ember",  "fjord",   "granite", "harbor", "iris",    "jasmine",
    "kettle",  "lumen",   "meadow",  "nectar", "orbit",  "pebble",  "quartz",  "report", "saffron", "tundra",
    "umber",   "velvet",  "willow",  "xenon",  "yarrow", "zephyr",  "anchor",  "bishop", "cobalt",  "dune",
    "elm",     "falcon",  "glacier", "hazel",  "indigo", "juniper", "krill",   "lagoon", "mango",   "nimbus",
    "opal",    "prairie", "quill",   "raven",  "sierra", "thistle", "utopia",  "vortex", "walnut",  "yeti",
    "zinnia",  "acorn",   "birch",   "cedar",  "dahlia", "egret",   "fern",    "grove",  "heron",   "ivory",
};
constexpr int kSub = 100, kFiles = 99, kRare = 10;

int make_tree(const fs::path& tree, int top, bool empty) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
  std::vector<int> rare_at;
  std::uniform_int_distribution<int> any(0, top * kSub * kFiles - 1);
  for (int i = 0; i < kRare; ++i) rare_at.push_back(any(random));
  int n = 0;
  for (int t = 0; t < top; ++t) {
    for (int s = 0; s < kSub; ++s) {
      const fs::path folder = tree / ("t" + std::to_string(t)) / ("s" + std::to_string(s));
      fs::create_directories(folder);
      for (int f = 0; f < kFiles; ++f, ++n) {
        const bool rare = std::find(rare_at.begin(), rare_at.end(), n) != rare_at.end();
        const std::string name = rare ? "quokka-" + std::to_string(n) + ".dat"
                                      : std::string(kWords[word(random)]) + "-" + std::to_string(n) + ".txt";
        std::ofstream file(folder / name);
        if (!empty) file.put('\n');
      }
    }
  }
  return 0;
}

NameIndex index_of(const fs::path& tree) {
  testing::NameIndexBuilder builder;
  builder.root(tree.string());
  for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it)
    builder.add(it->path().string() + (it->is_directory() ? "/" : ""));
  return builder.build();
}

int search(const fs::path& tree, int runs, const std::vector<std::string>& words) {
  const auto built = std::chrono::steady_clock::now();
  const NameIndex index = index_of(tree);
  std::cerr << index.entries.size() << " entries indexed in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count() << " s\n";
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (const auto& word : words) {
    std::vector<double> ms;
    NameResults last;
    for (int r = 0; r < runs + 2; ++r) {
      const auto start = std::chrono::steady_clock::now();
      last = name_search(index, word, std::nullopt, UINT64_MAX);
      for (const auto& hit : last.hits) {
        std::fwrite(hit.path.data(), 1, hit.path.size(), sink);
        std::fputc('\n', sink);
      }
      std::fflush(sink);
      const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (r >= 2) ms.push_back(took);  // two warm-up runs
    }
    std::sort(ms.begin(), ms.end());
    double mean = 0;
    for (double m : ms) mean += m / ms.size();
    std::printf("name_search %-10s hits %7zu total %7llu  median %8.3f ms  fastest %8.3f ms  mean %8.3f ms\n",
                word.c_str(), last.hits.size(), static_cast<unsigned long long>(last.total), ms[ms.size() / 2],
                ms.front(), mean);
  }
  std::fclose(sink);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args.size() <= 4 && args[0] == "make" && (args.size() < 4 || args[3] == "empty")) {
    const int top = args.size() >= 3 ? std::atoi(args[2].c_str()) : 100;
    if (top > 0) return make_tree(args[1], top, args.size() == 4);
  }
  if (args.size() >= 4 && args[0] == "search")
    return search(args[1], std::atoi(args[2].c_str()), std::vector<std::string>(args.begin() + 3, args.end()));
  std::cerr << "usage: quendral_name_search_driver make TREE [TOP [empty]] | search TREE RUNS WORD...\n";
  return 2;
}
