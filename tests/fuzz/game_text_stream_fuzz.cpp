// Fuzzes the decoding of a compressed games file: the input is written to a
// file named ".pgn.zst" when it starts like a Zstandard frame, else
// ".pgn.gz", and read line by line through a small limit. It must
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
  static const std::string gzip_path = "/tmp/quendral-fuzz-" + std::to_string(::getpid()) + ".pgn.gz";
  static const std::string zstd_path = "/tmp/quendral-fuzz-" + std::to_string(::getpid()) + ".pgn.zst";
  static const struct Cleanup {
    ~Cleanup() {
      std::remove(gzip_path.c_str());
      std::remove(zstd_path.c_str());
    }
  } cleanup;
  const bool zstd = size >= 4 && data[0] == 0x28 && data[1] == 0xb5 && data[2] == 0x2f && data[3] == 0xfd;
  const std::string& path = zstd ? zstd_path : gzip_path;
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
