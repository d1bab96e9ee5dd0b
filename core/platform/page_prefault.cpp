#include "core/platform/page_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quendral {

void map_pages_now(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  if (data == nullptr) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Whole pages inside the block only: the pages at its ends may hold
  // other memory, which is left to its owner.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
  // A refusal (an older system, no memory) leaves the pages to be mapped
  // by the writes themselves.
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

PagePrefault::PagePrefault(void* data, std::size_t size, std::size_t from) {
#ifdef MADV_POPULATE_WRITE
  if (data == nullptr || size < from) return;
  try {
    thread_ = std::thread([data, size] { map_pages_now(data, size); });
  } catch (...) {
    // No thread: the writes map the pages as they come.
  }
#else
  (void)data;
  (void)size;
  (void)from;
#endif
}

PagePrefault::~PagePrefault() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace quendral
