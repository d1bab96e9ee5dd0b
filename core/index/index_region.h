#pragma once
// The storage of the name index's long arrays (its entries, its names and
// their folded copy): growable like a vector, and able to begin with a
// section of index.bin mapped in place instead of copied into the heap.
//
// The mapping is private and the file is never written through it: marking
// a mapped entry deleted costs only the page it lies on, and what is
// appended goes to anonymous pages reserved right behind the file's, so an
// array stays one run of memory that a search scans as one text. Growing
// past the reservation moves everything into a larger anonymous one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace quendral {

class IndexRegion {
 public:
  IndexRegion() = default;
  ~IndexRegion();
  IndexRegion(const IndexRegion& other);
  IndexRegion& operator=(const IndexRegion& other);
  IndexRegion(IndexRegion&& other) noexcept;
  IndexRegion& operator=(IndexRegion&& other) noexcept;

  // `length` bytes of the open file `fd` from `offset`, mapped; false when
  // the kernel refuses (the region is then left empty).
  bool map(int fd, std::uint64_t offset, std::size_t length);

  char* data() { return base_ + lead_; }
  const char* data() const { return base_ + lead_; }
  std::size_t size() const { return size_; }
  // Whether its bytes begin with a mapped file.
  bool mapped() const { return file_bytes_ > 0; }

  // New bytes are zero.
  void resize(std::size_t size);
  void append(const void* bytes, std::size_t length);
  void clear() { resize(0); }

  // Hands the file pages read so far back to the kernel's cache, so that
  // reading the whole array once (checking it, deriving lookups) leaves
  // nothing resident. Only before anything was written to them.
  void release_read_pages();
  // The same at any time: hands back the file pages still as the file has
  // them and keeps those written to (which hold changes of their own). No
  // thread may write to the region meanwhile.
  void release_unchanged_pages();

 private:
  void reserve_anonymous(std::size_t bytes);
  void release();

  char* base_ = nullptr;        // the reservation, at a page boundary
  std::size_t reserved_ = 0;
  std::size_t lead_ = 0;        // bytes of the first file page before the data
  std::size_t size_ = 0;
  std::size_t zero_from_ = 0;   // from data() + zero_from_ every byte is zero
  std::size_t file_bytes_ = 0;  // the mapped file pages at base_
};

// A growable array of trivially copyable values in an IndexRegion.
template <class T>
class IndexArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  std::size_t size() const { return region_.size() / sizeof(T); }
  bool empty() const { return size() == 0; }
  T* data() { return reinterpret_cast<T*>(region_.data()); }
  const T* data() const { return reinterpret_cast<const T*>(region_.data()); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T& front() const { return data()[0]; }
  const T& back() const { return data()[size() - 1]; }
  void push_back(const T& value) { region_.append(&value, sizeof(T)); }
  // New values are all zero bytes, whatever T's own defaults.
  void resize(std::size_t count) { region_.resize(count * sizeof(T)); }
  void clear() { region_.clear(); }

  IndexRegion& region() { return region_; }
  const IndexRegion& region() const { return region_; }

 private:
  IndexRegion region_;
};

// A growable text in an IndexRegion: the names, each followed by one NUL.
class IndexText {
 public:
  std::size_t size() const { return region_.size(); }
  bool empty() const { return size() == 0; }
  char* data() { return region_.data(); }
  const char* data() const { return region_.data(); }
  char& operator[](std::size_t i) { return data()[i]; }
  char operator[](std::size_t i) const { return data()[i]; }
  operator std::string_view() const { return std::string_view(data(), size()); }
  std::string_view view() const { return *this; }

  IndexText& operator+=(std::string_view text) {
    region_.append(text.data(), text.size());
    return *this;
  }
  IndexText& operator+=(char c) {
    region_.append(&c, 1);
    return *this;
  }
  void resize(std::size_t size, char fill = '\0') {
    const std::size_t old = region_.size();
    region_.resize(size);
    if (fill != '\0' && size > old) std::memset(data() + old, fill, size - old);
  }
  void assign(std::string_view text) {
    region_.resize(0);
    *this += text;
  }
  void clear() { region_.clear(); }

  friend bool operator==(const IndexText& a, const IndexText& b) { return a.view() == b.view(); }
  friend bool operator==(const IndexText& a, std::string_view b) { return a.view() == b; }

  IndexRegion& region() { return region_; }
  const IndexRegion& region() const { return region_; }

 private:
  IndexRegion region_;
};

}  // namespace quendral
