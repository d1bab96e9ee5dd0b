#pragma once
// The strings a workbook's cells name by number, held end to end in one
// buffer with a table of where each ends. A sheet names them in any order,
// so the table is kept small: some 4 bytes a string beside the text,
// rather than a whole string object each.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

class SharedStringTable {
 public:
  // Appends `text` as the next string; false, with nothing appended, once
  // the strings would pass 4 GiB together.
  bool add(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - bytes_.size()) return false;
    bytes_.append(text);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    return true;
  }
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // String `index`, which is below size().
  std::string_view operator[](std::size_t index) const {
    const std::uint32_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_.data() + start, ends_[index] - start);
  }
  // Asks the processor to fetch string `index` (below size()) ahead of
  // its use.
  void prefetch(std::size_t index) const {
    const std::uint32_t start = index == 0 ? 0 : ends_[index - 1];
    __builtin_prefetch(bytes_.data() + start);
  }

 private:
  std::string bytes_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace quendral
