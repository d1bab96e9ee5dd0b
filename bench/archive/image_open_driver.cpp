// A container image listed as the panels list it: for bench/image_open.sh,
// which times the first listing beside one decompression of every layer.
// With --again the image is listed a second time in the same process and
// the milliseconds of that second listing are written to standard error.
//
//   quendral_image_open_driver IMAGE [--again]

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/archive/archive_listing.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--again") != 0)) {
    std::fprintf(stderr, "usage: %s IMAGE [--again]\n", argv[0]);
    return 2;
  }
  auto listing = quendral::list_archive_members(argv[1], std::nullopt, quendral::kNoListingLimit);
  if (!listing) {
    std::fprintf(stderr, "%s\n", quendral::render(listing.error()).c_str());
    return 1;
  }
  if (argc == 3) {
    const auto start = std::chrono::steady_clock::now();
    auto again = quendral::list_archive_members(argv[1], std::nullopt, quendral::kNoListingLimit);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!again) return 1;
    std::fprintf(stderr, "listed again: %zu members in %.2f ms\n", again->size(), took.count());
  }
  std::printf("%zu members\n", listing->size());
  return 0;
}
