// Fuzzes the decoding of a compressed games file: the input is opened by a
// name ending ".pgn.zst" when it starts like a Zstandard frame, else
// ".pgn.gz", and read line by line through a small limit. It must
// never crash, never hand out more text than the limit, and no line may
// pass its cap.
//
// The bytes live in one in-memory file, rewritten for every input; the two
// names are links to it, made once, in a scratch folder removed at exit.
// Nothing is written to a disk, so an input costs its decoding and no more.

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/chess/record_files.h"

namespace {

class InputFile {
 public:
  InputFile() {
    fd_ = ::memfd_create("fuzz-games", MFD_CLOEXEC);
    char folder[] = "/tmp/quendral-games-XXXXXX";
    if (fd_ < 0 || ::mkdtemp(folder) == nullptr) std::abort();
    folder_ = folder;
    gzip_path_ = folder_ + "/games.pgn.gz";
    zstd_path_ = folder_ + "/games.pgn.zst";
    const std::string target = "/proc/self/fd/" + std::to_string(fd_);
    if (::symlink(target.c_str(), gzip_path_.c_str()) != 0 || ::symlink(target.c_str(), zstd_path_.c_str()) != 0)
      std::abort();
  }
  ~InputFile() {
    std::remove(gzip_path_.c_str());
    std::remove(zstd_path_.c_str());
    ::rmdir(folder_.c_str());
    ::close(fd_);
  }

  // The name under which `data` is read, or nothing when it cannot be held.
  const std::string* hold(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0) return nullptr;
    if (size > 0 && ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) return nullptr;
    const bool zstd = size >= 4 && data[0] == 0x28 && data[1] == 0xb5 && data[2] == 0x2f && data[3] == 0xfd;
    return zstd ? &zstd_path_ : &gzip_path_;
  }

 private:
  int fd_ = -1;
  std::string folder_, gzip_path_, zstd_path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  static InputFile input;
  const std::string* path = input.hold(data, size);
  if (path == nullptr) return 0;
  constexpr std::uint64_t kLimit = 65536;
  std::atomic<std::uint64_t> counter{0};
  auto stream = open_game_text_file(*path, counter, kLimit);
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
