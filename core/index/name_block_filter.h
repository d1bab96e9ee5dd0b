#pragma once
// A summary of a names text (each name followed by one NUL, the text only
// ever growing at its end) by blocks of whole names, so that a search for a
// piece of a name reads the names of only the blocks that can hold it.
//
// Each block of about 4 KiB of names owns one bit in each of 8,192 rows;
// every run of three bytes inside a name sets its block's bit in the row
// its hash picks. A piece of three bytes or more can only occur in a block
// whose bits are set in the rows of all of its runs. Kept row by row, a
// search reads a few hundred bytes for each run of the piece instead of the
// megabytes of names, which on an idle machine come from memory, not cache.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

class NameBlockFilter {
 public:
  static constexpr std::size_t kBlockBytes = 4096;
  static constexpr std::size_t kRows = 8192;

  // Takes in the whole names appended to `text` since the last call; `text`
  // must be the text seen before, grown at its end.
  void cover(std::string_view text);

  // The byte ranges of a text of `text_size` bytes that may hold `piece`,
  // in order and apart, each beginning at a name: the blocks whose rows say
  // so and the end of the text not covered yet. The whole text for a piece
  // shorter than three bytes or holding a NUL.
  std::vector<std::pair<std::size_t, std::size_t>> ranges_for(std::string_view piece, std::size_t text_size) const;

  std::size_t covered() const { return covered_; }
  std::size_t blocks() const { return starts_.size(); }

 private:
  void add_block(std::size_t start);

  std::vector<std::uint64_t> rows_;  // kRows rows of words_ words
  std::size_t words_ = 0;
  std::vector<std::size_t> starts_;  // each block's first byte
  std::size_t covered_ = 0;
};

}  // namespace quendral
