#pragma once
// The text of one screen cell. A grapheme cluster of up to 15 bytes (nearly
// every cluster a screen shows) is kept inside the cell; a longer one, or a
// picture's escape sequence, is kept on the heap. Sixteen bytes with no
// alignment of their own, so a cell stays small: a screen holds two buffers
// of one cell per column and row.

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace quendral::term {

class CellText {
 public:
  CellText() = default;
  CellText(const char* text) { set(text); }
  CellText(std::string_view text) { set(text); }
  CellText(const std::string& text) { set(text); }
  CellText(const CellText& other) { set(other.view()); }
  CellText(CellText&& other) noexcept { take(other); }
  CellText& operator=(const CellText& other) {
    if (this != &other) set(other.view());
    return *this;
  }
  CellText& operator=(CellText&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~CellText() { release(); }

  std::string_view view() const {
    if (on_heap()) return *heap();
    return {bytes_, static_cast<std::size_t>(tag())};
  }
  operator std::string_view() const { return view(); }
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return tag() == 0; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }

  void clear() {
    release();
    bytes_[kTag] = 0;
  }
  CellText& operator+=(std::string_view more) {
    std::string joined(view());
    joined += more;
    set(joined);
    return *this;
  }

  friend bool operator==(const CellText& a, const CellText& b) { return a.view() == b.view(); }
  friend std::ostream& operator<<(std::ostream& out, const CellText& text);

 private:
  static constexpr std::size_t kInline = 15;
  static constexpr std::size_t kTag = 15;  // the inline length, or kHeap
  static constexpr unsigned char kHeap = 0xFF;

  unsigned char tag() const { return static_cast<unsigned char>(bytes_[kTag]); }
  bool on_heap() const { return tag() == kHeap; }
  std::string* heap() const {
    std::string* text;
    std::memcpy(&text, bytes_, sizeof text);
    return text;
  }
  // `text` may lie inside this very cell text.
  void set(std::string_view text) {
    if (text.size() <= kInline) {
      char copy[kInline];
      if (!text.empty()) std::memcpy(copy, text.data(), text.size());
      release();
      if (!text.empty()) std::memcpy(bytes_, copy, text.size());
      bytes_[kTag] = static_cast<char>(text.size());
    } else {
      auto* owned = new std::string(text);
      release();
      std::memcpy(bytes_, &owned, sizeof owned);
      bytes_[kTag] = static_cast<char>(kHeap);
    }
  }
  void take(CellText& other) {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[kTag] = 0;
  }
  void release() {
    if (on_heap()) delete heap();
  }

  char bytes_[16] = {};
};

}  // namespace quendral::term
