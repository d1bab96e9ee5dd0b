#pragma once
// Reading a file's records one exact piece at a time through one 8 KiB
// buffer, within a byte budget: however large a count a file's header
// claims, no more than the budget is read, and a short file ends the
// reading quietly.

#include <cstdint>
#include <string>

namespace quendral {

class RegularFile;

// Reads `file` from `offset` on, at most `budget` bytes in all.
struct CappedReader {
  CappedReader(const RegularFile& file, std::uint64_t offset, std::uint64_t budget);

  const RegularFile& file;
  std::uint64_t offset;
  std::uint64_t budget;
  std::string buffer;
  std::size_t start = 0;  // the unread bytes of `buffer`
  std::size_t end = 0;
};

// Fills `out` wholly (its size is the length wanted); false when the budget
// or the file ends first, or a read fails.
bool capped_read_exact(CappedReader& reader, std::string& out);

// `count` x `size`, the largest 64-bit value when the product overflows.
std::uint64_t saturating_product(std::uint64_t count, std::uint64_t size);
// a + b, the largest 64-bit value when the sum overflows.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b);

}  // namespace quendral
