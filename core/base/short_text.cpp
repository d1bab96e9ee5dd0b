#include "core/base/short_text.h"

#include <cstdlib>
#include <new>
#include <ostream>

namespace quendral {

template <std::size_t Bytes>
void BasicShortText<Bytes>::assign_heap(std::string_view text) {
  if (text.size() >= (std::uint64_t{1} << 56)) throw std::bad_alloc();
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  const std::uint64_t size = text.size();
  const std::uint64_t word = little ? size : size << 8;
  std::memset(bytes_, 0, sizeof bytes_);
  std::memcpy(bytes_, &block, sizeof block);
  std::memcpy(bytes_ + 8, &word, sizeof word);
  bytes_[tag_at] = heap_tag;
}

template <std::size_t Bytes>
void BasicShortText<Bytes>::free_heap() noexcept {
  std::free(const_cast<char*>(heap_data()));
}

template class BasicShortText<16>;
template class BasicShortText<21>;

std::ostream& operator<<(std::ostream& out, const ShortText& text) { return out << text.view(); }
std::ostream& operator<<(std::ostream& out, const EntryName& text) { return out << text.view(); }

}  // namespace quendral
