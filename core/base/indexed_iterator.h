#pragma once
// A random-access iterator over any container read by index (its
// operator[]), for containers whose rows do not lie in one array: the
// iterator keeps the container and a position, so it stays valid while the
// rows below that position stay.

#include <compare>
#include <cstddef>
#include <iterator>

namespace quendral {

template <class Container, class T>
class IndexedIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = const T&;

  IndexedIterator() = default;
  IndexedIterator(const Container* of, std::size_t at) : of_(of), at_(at) {}
  reference operator*() const { return (*of_)[at_]; }
  pointer operator->() const { return &(*of_)[at_]; }
  reference operator[](difference_type n) const { return (*of_)[at_ + static_cast<std::size_t>(n)]; }
  IndexedIterator& operator++() { ++at_; return *this; }
  IndexedIterator operator++(int) { IndexedIterator was = *this; ++at_; return was; }
  IndexedIterator& operator--() { --at_; return *this; }
  IndexedIterator operator--(int) { IndexedIterator was = *this; --at_; return was; }
  IndexedIterator& operator+=(difference_type n) { at_ += static_cast<std::size_t>(n); return *this; }
  IndexedIterator& operator-=(difference_type n) { at_ -= static_cast<std::size_t>(n); return *this; }
  friend IndexedIterator operator+(IndexedIterator i, difference_type n) { return i += n; }
  friend IndexedIterator operator+(difference_type n, IndexedIterator i) { return i += n; }
  friend IndexedIterator operator-(IndexedIterator i, difference_type n) { return i -= n; }
  friend difference_type operator-(const IndexedIterator& a, const IndexedIterator& b) {
    return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
  }
  friend bool operator==(const IndexedIterator& a, const IndexedIterator& b) { return a.at_ == b.at_; }
  friend auto operator<=>(const IndexedIterator& a, const IndexedIterator& b) { return a.at_ <=> b.at_; }

 private:
  const Container* of_ = nullptr;
  std::size_t at_ = 0;
};

}  // namespace quendral
