// Indexes the words of every file under a folder into a search store, the
// way the search helper's walk does (known files, scan, reconcile, reading
// pass with index-now set), and prints the seconds it took; run twice on
// the same store, the second run is the re-walk of an unchanged tree.
//
//   quendral_text_index_driver FOLDER STORE_FILE

#include <chrono>
#include <cstdio>

#include "core/indexer/text_index_walk.h"
#include "core/store/open_store.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER STORE_FILE\n", argv[0]);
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
  (*store)->index_now = true;
  const auto start = std::chrono::steady_clock::now();
  auto walked = run_text_index_walk(**store, config, StopFlag{});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!walked) {
    std::fprintf(stderr, "the walk failed: %s\n", walked.error().debug_text().c_str());
    return 1;
  }
  std::printf("%.3f %llu\n", seconds, static_cast<unsigned long long>((*store)->pending.load()));
  return 0;
}
