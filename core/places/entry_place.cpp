#include "core/places/entry_place.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quendral {

// The count and the length lead the block; the text and its NUL follow.
struct EntryPlace::Block {
  std::atomic<std::size_t> refs;
  std::size_t size;

  char* text() noexcept { return reinterpret_cast<char*>(this + 1); }
};

EntryPlace::EntryPlace(std::string_view whole_path) {
  void* memory = std::malloc(sizeof(Block) + whole_path.size() + 1);
  if (!memory) throw std::bad_alloc();
  block_ = new (memory) Block{1, whole_path.size()};
  if (!whole_path.empty()) std::memcpy(block_->text(), whole_path.data(), whole_path.size());
  block_->text()[whole_path.size()] = '\0';
}

std::string_view EntryPlace::text() const noexcept {
  return block_ ? std::string_view(block_->text(), block_->size) : std::string_view();
}

const char* EntryPlace::c_str() const noexcept { return block_ ? block_->text() : ""; }

std::size_t EntryPlace::use_count() const noexcept {
  return block_ ? block_->refs.load(std::memory_order_relaxed) : 0;
}

void EntryPlace::retain() const noexcept {
  // A new share is made from one already held, so nothing is ordered by it.
  if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
}

void EntryPlace::release() noexcept {
  if (!block_) return;
  // The last one out sees every other holder's uses before freeing.
  if (block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->~Block();
    std::free(block_);
  }
  block_ = nullptr;
}

}  // namespace quendral
