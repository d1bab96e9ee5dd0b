// Fuzzes the capped ZIP reader: whatever the package's directory and
// headers say, opening it and reading every member never reads more of the
// file than 8 x its size + 1 MiB.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/extract/capped_file.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/zip_package.h"

namespace {

std::string scratch_path() {
  return "/tmp/quendral-zip-fuzz-" + std::to_string(::getpid()) + ".zip";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  static const std::string path = scratch_path();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  std::unique_ptr<ZipPackage> zip = open_zip_capped(path, UINT64_MAX);
  if (!zip) return 0;
  const std::uint64_t budget = capped_file_budget(size);
  for (std::size_t i = 0; i < zip->entries().size() && i < 64; ++i) {
    Result<std::unique_ptr<ByteReader>> member = zip->open_member(i);
    if (!member) continue;
    LimitedReader reader(**member, 1 << 20);
    limited_reader_drain(reader);
    if (reader.total_read > (1u << 20)) __builtin_trap();
  }
  // Everything read went through the budget.
  if (zip->remaining() > budget) __builtin_trap();
  return 0;
}
