#pragma once
// Where a listed entry lies: the folder it was listed from, one text shared
// by every row of that listing, or the row's whole path, for rows that lead
// somewhere their name does not say (the ".." row, places whose rows stand
// for other paths). Made from a text it is a whole path.
//
// The text never changes once made. It lives in one heap block together
// with the count of the places that share it, so a place is a single
// pointer; copies may be made and dropped on several threads at once.

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

class EntryPlace {
 public:
  EntryPlace() noexcept = default;
  EntryPlace(std::string_view whole_path);  // NOLINT: a text is a whole path
  EntryPlace(const std::string& whole_path) : EntryPlace(std::string_view(whole_path)) {}  // NOLINT
  EntryPlace(const char* whole_path) : EntryPlace(std::string_view(whole_path)) {}         // NOLINT

  EntryPlace(const EntryPlace& other) noexcept : block_(other.block_) { retain(); }
  EntryPlace(EntryPlace&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  EntryPlace& operator=(const EntryPlace& other) noexcept {
    EntryPlace copy(other);
    swap(copy);
    return *this;
  }
  EntryPlace& operator=(EntryPlace&& other) noexcept {
    EntryPlace taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~EntryPlace() { release(); }

  void swap(EntryPlace& other) noexcept {
    Block* held = block_;
    block_ = other.block_;
    other.block_ = held;
  }

  // A place made with no text at all (not even an empty one).
  bool has_text() const noexcept { return block_ != nullptr; }
  explicit operator bool() const noexcept { return has_text(); }
  // The text; empty for a place made with none. Followed by a NUL byte.
  std::string_view text() const noexcept;
  const char* c_str() const noexcept;
  // How many places share this text (0 for none): for tests.
  std::size_t use_count() const noexcept;
  // Whether both share one text block.
  bool shares_text_with(const EntryPlace& other) const noexcept { return block_ == other.block_; }

 private:
  struct Block;
  void retain() const noexcept;
  void release() noexcept;

  Block* block_ = nullptr;
};

inline void swap(EntryPlace& a, EntryPlace& b) noexcept { a.swap(b); }

static_assert(sizeof(EntryPlace) == sizeof(void*));

}  // namespace quendral
