#pragma once
// A growing array of numbers kept in pages of 64 Ki entries: it never moves
// what it holds, so growing it costs no second copy and at most one page
// more than its entries. The line tables of a compared file live in it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quendral {

template <class T>
class PagedArray {
 public:
  static constexpr std::size_t kPageBits = 16;
  static constexpr std::size_t kPage = std::size_t{1} << kPageBits;

  PagedArray() = default;
  PagedArray(std::initializer_list<T> values) {
    for (const T& v : values) push_back(v);
  }
  template <class Range>
  static PagedArray from(const Range& values) {
    PagedArray out;
    for (const auto& v : values) out.push_back(v);
    return out;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return pages_[i >> kPageBits][i & (kPage - 1)]; }
  T& operator[](std::size_t i) { return pages_[i >> kPageBits][i & (kPage - 1)]; }
  const T& back() const { return (*this)[size_ - 1]; }

  void push_back(T value) {
    if ((size_ & (kPage - 1)) == 0 && (size_ >> kPageBits) == pages_.size())
      pages_.push_back(std::make_unique_for_overwrite<T[]>(kPage));
    (*this)[size_++] = value;
  }

  std::vector<T> to_vector() const {
    std::vector<T> out;
    out.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
    return out;
  }

 private:
  std::vector<std::unique_ptr<T[]>> pages_;
  std::size_t size_ = 0;
};

}  // namespace quendral
