// Fuzzes the decoding of a gzip games file: the input is written to a file
// named ".pgn.gz" and read line by line through a small limit. It must
// never crash, never hand out more text than the limit, and no line may
// pass its cap.

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/chess/record_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  static const std::string path = "/tmp/quendral-fuzz-" + std::to_string(::getpid()) + ".pgn.gz";
  static const struct Cleanup {
    ~Cleanup() { std::remove(path.c_str()); }
  } cleanup;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  constexpr std::uint64_t kLimit = 65536;
  std::atomic<std::uint64_t> counter{0};
  auto stream = open_game_text_file(path, counter, kLimit);
  if (!stream) return 0;
  std::string line;
  std::uint64_t total = 0;
  while (read_capped_line(*stream, line) && !line.empty()) {
    if (line.size() > GAME_LINE_LIMIT) std::abort();
    total += line.size();
    if (total > kLimit) std::abort();
  }
  if (counter.load() > size) std::abort();
  return 0;
}
