#pragma once
// A text kept in 16 bytes: up to 15 bytes lie in the object itself, a
// longer text in a heap block of its exact size. For texts kept by the
// hundred thousand, nearly all of them short: the names of a large
// listing's rows, the text of each screen cell. No alignment of its own,
// so it packs into a record beside narrower fields.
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

class ShortText {
 public:
  // The longest text kept inside the object.
  static constexpr std::size_t inline_capacity = 15;

  ShortText() noexcept { set_empty(); }
  ShortText(std::string_view text) { assign_fresh(text); }  // NOLINT: made from any text
  ShortText(const std::string& text) : ShortText(std::string_view(text)) {}  // NOLINT
  ShortText(const char* text) : ShortText(std::string_view(text)) {}         // NOLINT

  ShortText(const ShortText& other) {
    if (other.is_inline())
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    else
      assign_fresh(other.view());
  }
  ShortText(ShortText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_empty();
  }
  ShortText& operator=(const ShortText& other) {
    if (this != &other) {
      ShortText copy(other);
      swap(copy);
    }
    return *this;
  }
  ShortText& operator=(ShortText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_empty();
    }
    return *this;
  }
  ~ShortText() { release(); }

  void swap(ShortText& other) noexcept {
    unsigned char held[sizeof bytes_];
    std::memcpy(held, bytes_, sizeof bytes_);
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memcpy(other.bytes_, held, sizeof bytes_);
  }

  std::size_t size() const noexcept { return is_inline() ? inline_capacity - bytes_[tag_at] : heap_size(); }
  bool empty() const noexcept { return size() == 0; }
  // The bytes of the text, always followed by a NUL byte (the text itself
  // may hold NUL bytes too).
  const char* data() const noexcept { return is_inline() ? reinterpret_cast<const char*>(bytes_) : heap_data(); }
  const char* c_str() const noexcept { return data(); }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: reads as a text
  std::string str() const { return std::string(view()); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }

  void clear() noexcept { release(); }
  ShortText& operator+=(std::string_view more) {
    std::string joined(view());
    joined += more;
    *this = ShortText(joined);
    return *this;
  }

  template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend bool operator==(const ShortText& a, const Text& b) {
    return a.view() == std::string_view(b);
  }
  template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend std::strong_ordering operator<=>(const ShortText& a, const Text& b) {
    return a.view() <=> std::string_view(b);
  }

 private:
  // Inline: bytes 0..14 hold the text, NUL-padded, and the last byte holds
  // 15 minus its length, so a text of 15 bytes is ended by that 0.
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

  unsigned char bytes_[16];
};

inline void swap(ShortText& a, ShortText& b) noexcept { a.swap(b); }

std::ostream& operator<<(std::ostream& out, const ShortText& name);

static_assert(sizeof(ShortText) == 16);

}  // namespace quendral

template <>
struct std::hash<quendral::ShortText> {
  std::size_t operator()(const quendral::ShortText& name) const noexcept {
    return std::hash<std::string_view>{}(name.view());
  }
};
