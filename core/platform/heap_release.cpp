#include "core/platform/heap_release.h"

#include <cstdlib>  // tells which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quendral {

void give_large_buffers_back() {
#if defined(__GLIBC__)
  // Fixing either limit turns off the library's moving of both.
  constexpr int kLarge = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLarge);
  mallopt(M_TRIM_THRESHOLD, kLarge);
  // Two heaps: those threads allocate little, so they seldom wait.
  mallopt(M_ARENA_MAX, 2);
#endif
}

void give_freed_memory_back() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace quendral
