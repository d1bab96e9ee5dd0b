/*
 * Builds and frees the heap block of a text too long to be kept inline. The header calls
 * assign_heap() only when the object holds no block, and free_heap() only when the tag says there
 * is one.
 */
#include "core/base/short_text.h"

#include <cstdlib>
#include <new>
#include <ostream>

namespace quendral {

template <std::size_t Bytes>
void BasicShortText<Bytes>::assign_heap(std::string_view text) {
  // The length gets 7 bytes in the larger object, so it must stay below 2^56.
  if (text.size() >= (std::uint64_t{1} << 56)) throw std::bad_alloc();
  char* block = static_cast<char*>(std::malloc(length_bytes + text.size() + 1));
  if (!block) throw std::bad_alloc();
  std::memcpy(block + length_bytes, text.data(), text.size());
  block[length_bytes + text.size()] = '\0';
  const std::uint64_t size = text.size();
  std::memset(bytes_, 0, sizeof bytes_);
  if constexpr (compact) {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
    if (address >> 56 != 0) {  // no room for the tag: not a user-space address of these machines
      std::free(block);
      throw std::bad_alloc();
    }
    std::memcpy(block, &size, sizeof size);
    const std::uint64_t word = address | std::uint64_t{heap_tag} << 56;
    std::memcpy(bytes_, &word, sizeof word);
  } else {
    // Either shift puts the length in bytes 8 to 14 and leaves byte 15 zero. The tag follows last,
    // since in a 16-byte object this word covers it.
    const std::uint64_t word = little ? size : size << 8;
    std::memcpy(bytes_, &block, sizeof block);
    std::memcpy(bytes_ + 8, &word, sizeof word);
    bytes_[tag_at] = heap_tag;
  }
}

template <std::size_t Bytes>
void BasicShortText<Bytes>::free_heap() noexcept {
  std::free(const_cast<char*>(block()));
}

template class BasicShortText<8>;
template class BasicShortText<21>;

std::ostream& operator<<(std::ostream& out, const TinyText& text) { return out << text.view(); }
std::ostream& operator<<(std::ostream& out, const EntryName& text) { return out << text.view(); }

}  // namespace quendral
