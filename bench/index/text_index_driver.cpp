// Indexes the words of every file under a folder into a search store, the
// way the search helper's walk does (known files, scan, reconcile, reading
// pass with index-now set), and prints the seconds it took; run twice on
// the same store, the second run is the re-walk of an unchanged tree. With
// "pass" the indexer's whole full pass runs instead (roots, tool marks,
// settings echoes, walk, upkeep, history switched off).
//
//   quendral_text_index_driver FOLDER STORE_FILE [pass]

#include <chrono>
#include <cstdio>

#include <cstring>

#include "core/indexer/index_pass.h"
#include "core/indexer/text_index_walk.h"
#include "core/store/open_store.h"

int main(int argc, char** argv) {
  using namespace quendral;
  const bool full_pass = argc == 4 && std::strcmp(argv[3], "pass") == 0;
  if (argc != 3 && !full_pass) {
    std::fprintf(stderr, "usage: %s FOLDER STORE_FILE [pass]\n", argv[0]);
    return 2;
  }
  auto store = open_store(argv[2]);
  if (!store) {
    std::fprintf(stderr, "the store does not open: %s\n", store.error().debug_text().c_str());
    return 1;
  }
  SearchConfig config;
  config.text_roots = {argv[1]};
  config.text_exclude.clear();
  config.history = false;
  (*store)->index_now = true;
  const auto start = std::chrono::steady_clock::now();
  Status walked;
  if (full_pass) {
    if (auto pass = run_index_pass(**store, config, StopFlag{}); !pass) walked = pass.error();
  } else if (auto walk = run_text_index_walk(**store, config, StopFlag{}); !walk) {
    walked = walk.error();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!walked) {
    std::fprintf(stderr, "the walk failed: %s\n", walked.error().debug_text().c_str());
    return 1;
  }
  std::printf("%.3f %llu\n", seconds, static_cast<unsigned long long>((*store)->pending.load()));
  return 0;
}
