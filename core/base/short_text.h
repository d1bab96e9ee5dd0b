#pragma once
// A text kept in a few bytes: BasicShortText<N> keeps up to N - 1 bytes in
// the object itself, a longer text in a heap block of its exact size. For
// texts kept by the hundred thousand, nearly all of them short: the text of
// each screen cell (TinyText, 8 bytes: any one character and most clusters
// of two), the names of a large listing's rows (EntryName, 21 bytes, which
// leaves a row's narrow fields room beside it). No alignment of its own, so
// it packs into a record beside narrower fields.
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

template <std::size_t Bytes>
class BasicShortText {
  // From 16 bytes on the object holds a heap text's address and length; an
  // 8-byte one holds the address in 7 bytes (a user-space address of x86-64
  // or AArch64 has its top byte clear) and the block begins with the length.
  static_assert(Bytes >= 16 || (Bytes == 8 && std::endian::native == std::endian::little),
                "a heap text needs its address and its length, or a little-endian address in 7 bytes");

 public:
  // The longest text kept inside the object.
  static constexpr std::size_t inline_capacity = Bytes - 1;

  BasicShortText() noexcept { set_empty(); }
  BasicShortText(std::string_view text) { assign_fresh(text); }  // NOLINT: made from any text
  BasicShortText(const std::string& text) : BasicShortText(std::string_view(text)) {}  // NOLINT
  BasicShortText(const char* text) : BasicShortText(std::string_view(text)) {}         // NOLINT
  template <std::size_t Other>
    requires(Other != Bytes)
  explicit BasicShortText(const BasicShortText<Other>& text) : BasicShortText(text.view()) {}

  BasicShortText(const BasicShortText& other) {
    if (other.is_inline())
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    else
      assign_fresh(other.view());
  }
  BasicShortText(BasicShortText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_empty();
  }
  BasicShortText& operator=(const BasicShortText& other) {
    if (this != &other) {
      BasicShortText copy(other);
      swap(copy);
    }
    return *this;
  }
  BasicShortText& operator=(BasicShortText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_empty();
    }
    return *this;
  }
  ~BasicShortText() { release(); }

  void swap(BasicShortText& other) noexcept {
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
  void assign(std::string_view text) {
    release();
    assign_fresh(text);
  }
  BasicShortText& operator+=(std::string_view more) {
    std::string joined(view());
    joined += more;
    *this = BasicShortText(joined);
    return *this;
  }

  // Two short texts kept inline are equal when their bytes are: the text
  // is NUL-padded and its length is in the last byte.
  friend bool operator==(const BasicShortText& a, const BasicShortText& b) noexcept {
    if (a.is_inline() && b.is_inline()) return a.same_bytes(b);
    return a.view() == b.view();
  }
  template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend bool operator==(const BasicShortText& a, const Text& b) {
    return a.view() == std::string_view(b);
  }
  template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend std::strong_ordering operator<=>(const BasicShortText& a, const Text& b) {
    return a.view() <=> std::string_view(b);
  }

 private:
  // Inline: the bytes before the last hold the text, NUL-padded, and the
  // last byte holds inline_capacity minus its length, so a text that fills
  // the object is ended by that 0.
  // On the heap: the first 8 bytes hold the block's address, the next 7 its
  // length, and the last byte is heap_tag. An 8-byte object holds the
  // address in its first 7 bytes and heap_tag in the last; its block holds
  // the length in 8 bytes, then the text.
  static constexpr std::size_t tag_at = Bytes - 1;
  static constexpr unsigned char heap_tag = 0xFF;
  static constexpr bool little = std::endian::native == std::endian::little;
  static constexpr bool compact = Bytes < 16;
  static constexpr std::size_t length_bytes = compact ? 8 : 0;  // before the text in a block

  bool is_inline() const noexcept { return bytes_[tag_at] != heap_tag; }
  // The object's bytes compared a word at a time: a frame compares
  // thousands of cells' texts, and a call of memcmp for each cost more
  // than the comparison.
  bool same_bytes(const BasicShortText& other) const noexcept {
    if constexpr (Bytes % 8 == 0) {
      for (std::size_t at = 0; at < Bytes; at += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, bytes_ + at, 8);
        std::memcpy(&y, other.bytes_ + at, 8);
        if (x != y) return false;
      }
      return true;
    } else {
      return std::memcmp(bytes_, other.bytes_, sizeof bytes_) == 0;
    }
  }
  void set_empty() noexcept {
    std::memset(bytes_, 0, sizeof bytes_);
    bytes_[tag_at] = static_cast<unsigned char>(inline_capacity);
  }
  // The length lies in bytes 8 to 14, read as part of the word of bytes 8
  // to 15; byte 15 (the tag when Bytes is 16) is left out.
  std::size_t heap_size() const noexcept {
    std::uint64_t word;
    if constexpr (compact) {
      std::memcpy(&word, block(), sizeof word);
      return static_cast<std::size_t>(word);
    } else {
      std::memcpy(&word, bytes_ + 8, sizeof word);
      return static_cast<std::size_t>(little ? word & (~std::uint64_t{0} >> 8) : word >> 8);
    }
  }
  const char* block() const noexcept {
    if constexpr (compact) {
      std::uint64_t word;
      std::memcpy(&word, bytes_, sizeof word);
      return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(word & (~std::uint64_t{0} >> 8)));
    } else {
      const char* p;
      std::memcpy(&p, bytes_, sizeof p);
      return p;
    }
  }
  const char* heap_data() const noexcept { return block() + length_bytes; }
  // The object holds no block. A short text, nearly every one, is kept
  // here without a call: screen cells are written by the thousand a frame.
  void assign_fresh(std::string_view text) {
    if (text.size() > inline_capacity) return assign_heap(text);
    std::memset(bytes_, 0, sizeof bytes_);
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    bytes_[tag_at] = static_cast<unsigned char>(inline_capacity - text.size());
  }
  void release() noexcept {
    if (!is_inline()) free_heap();
    set_empty();
  }
  void assign_heap(std::string_view text);
  void free_heap() noexcept;

  unsigned char bytes_[Bytes];
};

extern template class BasicShortText<8>;
extern template class BasicShortText<21>;

using TinyText = BasicShortText<8>;
using EntryName = BasicShortText<21>;

template <std::size_t Bytes>
void swap(BasicShortText<Bytes>& a, BasicShortText<Bytes>& b) noexcept {
  a.swap(b);
}

std::ostream& operator<<(std::ostream& out, const TinyText& text);
std::ostream& operator<<(std::ostream& out, const EntryName& text);

static_assert(sizeof(TinyText) == 8);
static_assert(sizeof(EntryName) == 21 && alignof(EntryName) == 1);

}  // namespace quendral

template <std::size_t Bytes>
struct std::hash<quendral::BasicShortText<Bytes>> {
  std::size_t operator()(const quendral::BasicShortText<Bytes>& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};
