#pragma once
// A byte range [begin, end) in a TOML document's text.

#include <cstddef>

namespace quendral::toml {

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;

  std::size_t size() const { return end - begin; }
  bool empty() const { return end == begin; }
  bool contains(std::size_t pos) const { return pos >= begin && pos < end; }
  bool operator==(const Span&) const = default;
};

}  // namespace quendral::toml
