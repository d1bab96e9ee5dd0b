#pragma once
// Bytes that start as zeros without being written: the memory comes from
// calloc, or for a large block straight from the system as fresh pages,
// and an element made without a value keeps
// the zero it finds. Made for picture memory, which a decoder writes in
// full right after.
//
// Unlike std::vector<std::uint8_t>, a resize that grows back within the
// capacity keeps the bytes that were there: assign a value when zeros are
// needed again.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace quendral {

// Blocks of this size and more are mapped by themselves, starting on a
// 2 MiB edge.
inline constexpr std::size_t kZeroedMappedFrom = std::size_t{4} << 20;

// `bytes` zero bytes (nullptr when there is no memory), to be given back
// to release_zeroed_block with the same size.
void* zeroed_block(std::size_t bytes);
void release_zeroed_block(void* block, std::size_t bytes) noexcept;

template <class T>
struct ZeroedAllocator {
  using value_type = T;

  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    if (void* p = zeroed_block(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t n) noexcept { release_zeroed_block(p, n * sizeof(T)); }

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

using ZeroedBytes = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

}  // namespace quendral
