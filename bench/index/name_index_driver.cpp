// The name-index build over a large tree, in-process, for bench/name_index.sh.
//
//   quendral_name_index_driver build TREE
//       builds the name index of TREE once (what hyperfine times beside
//       `find TREE -xdev`)
//   quendral_name_index_driver memory TREE
//       builds it once to warm up, then again, and prints the entries, the
//       time of the second build and the resident bytes it holds per path:
//       resident size after the build and a heap trim, less the resident
//       size before it
//
// Both run with the heap settings of the program (give_large_buffers_back).

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "core/index/name_index_build.h"
#include "core/index/work_pool.h"
#include "core/platform/heap_release.h"

using namespace quendral;

namespace {

std::uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

int build(const std::string& tree) {
  const NameIndex index = build_name_index({tree}, {}, nullptr, nullptr);
  return index.entries.empty() ? 1 : 0;
}

int memory(const std::string& tree) {
  // The pool's threads are started, and the tree is in the cache, before
  // anything is measured.
  { const NameIndex warm = build_name_index({tree}, {}, nullptr, nullptr); }
  give_freed_memory_back();
  const std::uint64_t before = resident_bytes();
  const auto start = std::chrono::steady_clock::now();
  const NameIndex index = build_name_index({tree}, {}, nullptr, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  give_freed_memory_back();
  const std::uint64_t after = resident_bytes();
  const double per_path = static_cast<double>(after - before) / static_cast<double>(index.entries.size());
  std::printf("entries %zu  build %.3f s  threads %zu  resident before %.1f MiB, after %.1f MiB  %.1f bytes per path\n",
              index.entries.size(), seconds, work_pool_threads(), before / 1048576.0, after / 1048576.0, per_path);
  const struct mallinfo2 heap = ::mallinfo2();
  std::printf("held: entries %zu B, names %zu B, lower names %zu B, path hashes %zu; heap in use %.1f MiB of "
              "%.1f MiB, mapped apart %.1f MiB\n",
              index.entries.size() * sizeof(NameEntry), index.names.size(), index.lower_names.size(),
              index.path_hashes.size(), heap.uordblks / 1048576.0, heap.arena / 1048576.0, heap.hblkhd / 1048576.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  give_large_buffers_back();
  if (argc == 3 && std::string(argv[1]) == "build") return build(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "memory") return memory(argv[2]);
  std::cerr << "usage: quendral_name_index_driver build|memory TREE\n";
  return 2;
}
