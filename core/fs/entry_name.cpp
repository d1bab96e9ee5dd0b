/*
 * Builds and frees the two storage forms of EntryName: short text goes into the record, longer
 * text into a malloc block that the record owns. Since assign_fresh overwrites the record without
 * freeing, it must not run on one that holds a block.
 */
#include "core/fs/entry_name.h"

#include <cstdlib>
#include <new>
#include <ostream>

namespace quendral {

void EntryName::assign_fresh(std::string_view text) {
  if (text.size() <= inline_capacity) {
    std::memset(bytes_, 0, sizeof bytes_);
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    bytes_[tag_at] = static_cast<unsigned char>(inline_capacity - text.size());
    return;
  }
  // The length shares its word with the tag byte.
  if (text.size() >= (std::uint64_t{1} << 56)) throw std::bad_alloc();
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  const std::uint64_t size = text.size();
  // The tag must land in byte 15 under either byte order: a length of 20 gives 0xFF00000000000014
  // on little endian and 0x14FF on big endian.
  const std::uint64_t word = little ? size | (std::uint64_t{heap_tag} << 56) : (size << 8) | heap_tag;
  std::memcpy(bytes_, &block, sizeof block);
  std::memcpy(bytes_ + 8, &word, sizeof word);
}

void EntryName::release() noexcept {
  if (!is_inline()) std::free(const_cast<char*>(heap_data()));
  set_empty();
}

std::ostream& operator<<(std::ostream& out, const EntryName& name) { return out << name.view(); }

}  // namespace quendral
