#pragma once
// What this process holds in memory: the bytes its heap hands out, and the
// pages of one file that its mappings keep resident.

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The address checker's own count (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quendral::testing {

// Live blocks only: under the address checker its allocator's count,
// otherwise the C library's.
inline std::size_t heap_bytes_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
  const struct mallinfo2 heap = ::mallinfo2();
  return heap.uordblks + heap.hblkhd;
#else
  return 0;
#endif
}

// The kilobytes of `file` that this process holds resident through its
// mappings of it, the private copies of written pages included.
inline std::size_t resident_kb_of(const std::filesystem::path& file) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool counting = false;
  std::size_t kb = 0;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' '))
      counting = line.ends_with(" " + file.string());
    else if (counting && line.starts_with("Rss:"))
      kb += std::stoul(line.substr(4));
  }
  return kb;
}

}  // namespace quendral::testing
