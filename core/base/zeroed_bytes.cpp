#include "core/base/zeroed_bytes.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quendral {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define QUENDRAL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENDRAL_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__linux__) && !defined(QUENDRAL_ADDRESS_SANITIZER)
constexpr bool kMapsLargeBlocks = true;
#else
// The address sanitizer sees into the heap only: its builds keep calloc for
// every block, so that a decoder writing past a picture's end is caught.
constexpr bool kMapsLargeBlocks = false;
#endif

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t page_rounded(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* zeroed_block(std::size_t bytes) {
  if (!kMapsLargeBlocks || bytes < kZeroedMappedFrom) return std::calloc(bytes, 1);
#if defined(__linux__)
  const std::size_t length = page_rounded(bytes);
  // Mapped one huge page longer than needed, then cut to start on a huge
  // page's edge: its rows start aligned for the wide stores of the
  // decoders, and a system that backs all memory with huge pages may hand
  // it over 2 MiB at a time. No advice asks for them: an advised block is
  // one the system compacts memory for at its first write (the kernel's
  // usual defrag setting, "madvise"), which on a busy machine took seconds
  // for a picture that small pages map in 50 ms.
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto raw = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t begin = (raw + kHugePage - 1) / kHugePage * kHugePage;
  if (begin > raw) ::munmap(mapped, begin - raw);
  if (const std::uintptr_t end = raw + length + kHugePage; end > begin + length)
    ::munmap(reinterpret_cast<void*>(begin + length), end - (begin + length));
  return reinterpret_cast<void*>(begin);
#else
  return std::calloc(bytes, 1);
#endif
}

void release_zeroed_block(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
#if defined(__linux__)
  if (kMapsLargeBlocks && bytes >= kZeroedMappedFrom) {
    ::munmap(block, page_rounded(bytes));
    return;
  }
#endif
  std::free(block);
}

}  // namespace quendral
