#pragma once
// The name of a listed entry, kept in 16 bytes: a name of up to 15 bytes
// lies in the record itself, a longer one in a heap block of its exact
// size. A listing of a large folder keeps one per row, and most names are
// short, so most rows need no allocation for their name at all.

#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace quendral {

class EntryName {
 public:
  // The longest name kept inside the record.
  static constexpr std::size_t inline_capacity = 15;

  EntryName() noexcept { set_empty(); }
  EntryName(std::string_view text) { assign_fresh(text); }  // NOLINT: a name is a text
  EntryName(const std::string& text) : EntryName(std::string_view(text)) {}  // NOLINT
  EntryName(const char* text) : EntryName(std::string_view(text)) {}         // NOLINT

  EntryName(const EntryName& other) {
    if (other.is_inline())
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    else
      assign_fresh(other.view());
  }
  EntryName(EntryName&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_empty();
  }
  EntryName& operator=(const EntryName& other) {
    if (this != &other) {
      EntryName copy(other);
      swap(copy);
    }
    return *this;
  }
  EntryName& operator=(EntryName&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_empty();
    }
    return *this;
  }
  ~EntryName() { release(); }

  void swap(EntryName& other) noexcept {
    unsigned char held[sizeof bytes_];
    std::memcpy(held, bytes_, sizeof bytes_);
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memcpy(other.bytes_, held, sizeof bytes_);
  }

  std::size_t size() const noexcept { return is_inline() ? inline_capacity - bytes_[tag_at] : heap_size(); }
  bool empty() const noexcept { return size() == 0; }
  // The bytes of the name, always followed by a NUL byte (the name itself
  // may hold NUL bytes too).
  const char* data() const noexcept { return is_inline() ? reinterpret_cast<const char*>(bytes_) : heap_data(); }
  const char* c_str() const noexcept { return data(); }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: reads as a text
  std::string str() const { return std::string(view()); }

  template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend bool operator==(const EntryName& a, const Text& b) {
    return a.view() == std::string_view(b);
  }
  template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend std::strong_ordering operator<=>(const EntryName& a, const Text& b) {
    return a.view() <=> std::string_view(b);
  }

 private:
  // Inline: bytes 0..14 hold the name, NUL-padded, and the last byte holds
  // 15 minus its length, so a name of 15 bytes is ended by that 0.
  // On the heap: the first 8 bytes hold the block's address, the other 8
  // its length with the last byte set to heap_tag.
  static constexpr std::size_t tag_at = 15;
  static constexpr unsigned char heap_tag = 0xFF;
  static constexpr bool little = std::endian::native == std::endian::little;

  bool is_inline() const noexcept { return bytes_[tag_at] != heap_tag; }
  void set_empty() noexcept {
    std::memset(bytes_, 0, sizeof bytes_);
    bytes_[tag_at] = static_cast<unsigned char>(inline_capacity);
  }
  std::size_t heap_size() const noexcept {
    std::uint64_t word;
    std::memcpy(&word, bytes_ + 8, sizeof word);
    return static_cast<std::size_t>(little ? word & (~std::uint64_t{0} >> 8) : word >> 8);
  }
  const char* heap_data() const noexcept {
    const char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  void assign_fresh(std::string_view text);  // the object holds no block
  void release() noexcept;

  alignas(8) unsigned char bytes_[16];
};

inline void swap(EntryName& a, EntryName& b) noexcept { a.swap(b); }

std::ostream& operator<<(std::ostream& out, const EntryName& name);

static_assert(sizeof(EntryName) == 16);

}  // namespace quendral

template <>
struct std::hash<quendral::EntryName> {
  std::size_t operator()(const quendral::EntryName& name) const noexcept {
    return std::hash<std::string_view>{}(name.view());
  }
};
