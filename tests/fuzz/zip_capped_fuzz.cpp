// Fuzzes the capped ZIP reader: whatever the package's directory and
// headers say, opening it and reading every member never reads more of the
// file than 8 x its size + 1 MiB. Each member is read to 64 KiB at most:
// past that a member's bytes only cost time, the budget check is the same.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/extract/capped_file.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/zip_package.h"
#include "tests/fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  constexpr std::uint64_t kMemberRead = 65536;
  const MemoryFile file(data, size);
  if (!file.ok()) return 0;
  std::unique_ptr<ZipPackage> zip = open_zip_capped(file.path(), UINT64_MAX);
  if (!zip) return 0;
  const std::uint64_t budget = capped_file_budget(size);
  for (std::size_t i = 0; i < zip->entries().size() && i < 64; ++i) {
    Result<std::unique_ptr<ByteReader>> member = zip->open_member(i);
    if (!member) continue;
    LimitedReader reader(**member, kMemberRead);
    limited_reader_drain(reader);
    if (reader.total_read > kMemberRead) __builtin_trap();
  }
  // Everything read went through the budget.
  if (zip->remaining() > budget) __builtin_trap();
  return 0;
}
