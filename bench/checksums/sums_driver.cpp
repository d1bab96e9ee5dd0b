// The checksum work as a command of its own, for bench/checksums.sh:
//
//   quendral_sums_driver make FOLDER ALGO   makes the list of every entry of
//                                           FOLDER in it, as the job does
//   quendral_sums_driver hash FILE ALGO     prints the digest of FILE, read
//                                           in 1 MiB blocks as the jobs read
//   quendral_sums_driver mapped FILE ALGO   the same with FILE mapped into
//                                           memory, as b3sum reads it, its
//                                           pages mapped ahead in one call:
//                                           the hash alone, without copying
//
// ALGO is sha256, sha512 or blake3. Exit status 0 on success, 1 with the
// error text on stderr.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/checksums/block_io.h"
#include "core/checksums/digest.h"
#include "core/checksums/make_checksum_list.h"
#include "core/i18n/render.h"

namespace {

using namespace quendral;

int fail(const Error& e) {
  std::fprintf(stderr, "%s\n", render(e).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s make FOLDER ALGO | hash FILE ALGO | mapped FILE ALGO\n", argv[0]);
    return 2;
  }
  const std::string algo_name = argv[3];
  const ChecksumAlgo algo = algo_name == "blake3"   ? ChecksumAlgo::Blake3
                            : algo_name == "sha512" ? ChecksumAlgo::Sha512
                                                    : ChecksumAlgo::Sha256;
  if (std::strcmp(argv[1], "mapped") == 0) {
    const int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return fail(Error::os(errno, argv[2]));
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    if (map == MAP_FAILED) return fail(Error::os(errno, argv[2]));
#ifdef MADV_POPULATE_READ
    // The page tables filled in one call rather than a fault every few
    // pages as the hash walks the file; an older kernel refuses it, and
    // the pages then come in by faults.
    if (size > 0) ::madvise(map, size, MADV_POPULATE_READ);
#endif
    auto digest = Digest::start(algo);
    if (!digest.ok()) return fail(digest.error());
    digest->update({static_cast<const std::uint8_t*>(map), size});
    std::printf("%s  %s\n", digest->finish_hex().c_str(), argv[2]);
    return 0;
  }
  if (std::strcmp(argv[1], "make") == 0) {
    std::vector<std::filesystem::path> items;
    for (const auto& e : std::filesystem::directory_iterator(argv[2])) items.push_back(e.path());
    auto made = make_checksum_list(argv[2], items, algo, StopFlag(), {});
    if (!made.ok()) return fail(made.error());
    return 0;
  }
  const int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(Error::os(errno, argv[2]));
  auto digest = Digest::start(algo);
  if (!digest.ok()) return fail(digest.error());
  std::vector<std::uint8_t> buffer;
  if (Status s = hash_open_file(fd, *digest, buffer, StopFlag(), {}, argv[2]); !s.ok()) return fail(s.error());
  std::printf("%s  %s\n", digest->finish_hex().c_str(), argv[2]);
  return 0;
}
