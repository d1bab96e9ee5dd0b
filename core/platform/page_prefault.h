#pragma once
// The pages of a large block of fresh memory mapped for writing by a thread
// of its own while the caller fills the block from its start: the system's
// work of handing over a zeroed page (a few tens of milliseconds for a
// hundred megabytes) then falls on another processor instead of between the
// caller's writes. What is in the memory never changes.

#include <cstddef>
#include <thread>

namespace quendral {

// Maps the whole pages of [data, data + size) for writing at once, in one
// call instead of a fault at each page's first write; returns at once on a
// system that cannot (before Linux 5.14). What is in the memory never
// changes.
void map_pages_now(void* data, std::size_t size);

class PagePrefault {
 public:
  // Starts on [data, data + size) when the block is at least `from` bytes
  // and the system can map pages ahead (Linux 5.14); otherwise does nothing.
  PagePrefault(void* data, std::size_t size, std::size_t from = std::size_t{16} << 20);
  // Waits for the thread: the memory must outlive it.
  ~PagePrefault();
  PagePrefault(const PagePrefault&) = delete;
  PagePrefault& operator=(const PagePrefault&) = delete;

 private:
  std::thread thread_;
};

}  // namespace quendral
