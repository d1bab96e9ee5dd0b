/*
 * Keeps a bitmap that tells a search for part of a name which stretches of the names text it can
 * skip. cover() cuts newly appended names into blocks through add_block(), then sets their bits on
 * the work pool; ranges_for() hashes the piece with the same row_of() and intersects those rows. A
 * set bit is only a possibility, so the caller still compares the names in the ranges it gets. No
 * lock is taken here: cover() must not overlap another call on the same filter.
 */
#include "core/index/name_block_filter.h"

#include <algorithm>

#include "core/index/work_pool.h"

namespace quendral {
namespace {

std::size_t row_of(unsigned char a, unsigned char b, unsigned char c) {
  const std::uint32_t run = static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
                            static_cast<std::uint32_t>(c) << 16;
  // The product wraps at 32 bits and its top 13 bits pick a row from 0 to 8,191. Runs that share a
  // row can only add false hits.
  return (run * 0x9E3779B1u) >> (32 - 13);  // 8,192 rows
}

}  // namespace

void NameBlockFilter::add_block(std::size_t start) {
  // Full when every bit of a row has a block: 8 words hold 512, and the 513th makes them 10. The
  // row stride changes with it, so each row is copied to a new place.
  if (starts_.size() == words_ * 64) {
    // Room for an eighth more blocks at once, so that names added one by
    // one do not copy the rows each time.
    const std::size_t words = words_ + words_ / 8 + 1;
    std::vector<std::uint64_t> rows(kRows * words, 0);
    for (std::size_t r = 0; r < kRows; ++r)
      std::copy_n(rows_.begin() + static_cast<std::ptrdiff_t>(r * words_), words_,
                  rows.begin() + static_cast<std::ptrdiff_t>(r * words));
    rows_ = std::move(rows);
    words_ = words;
  }
  starts_.push_back(start);
}

void NameBlockFilter::cover(std::string_view text) {
  if (text.size() < covered_) return;  // not the text it covers: left alone
  if (words_ == 0) {
    // The first cover usually sees a whole built index: rows sized for it.
    words_ = (text.size() / kBlockBytes + 1 + 63) / 64;
    words_ += words_ / 8;
    rows_.assign(kRows * words_, 0);
  }
  // The blocks first (only the NULs are looked at), then their bits, each
  // run of 64 blocks (one word of every row) on its own.
  const std::size_t from = covered_;
  // The last block may still be under 4 KiB and take some of the new names, so its bits are
  // revisited.
  const std::size_t first_block = starts_.empty() ? 0 : starts_.size() - 1;
  std::size_t at = covered_;
  while (at < text.size()) {
    const std::size_t end = text.find('\0', at);
    if (end == std::string_view::npos) break;  // a name still being written
    if (starts_.empty() || at - starts_.back() >= kBlockBytes) add_block(at);
    at = end + 1;
  }
  covered_ = at;
  if (starts_.empty() || from == covered_) return;
  const std::size_t first_word = first_block / 64;
  const std::size_t last_word = (starts_.size() - 1) / 64;
  // Each task writes a single word of each row, so no two threads touch the same word. Blocks 60
  // to 130 make three tasks: 60 to 63, 64 to 127 and 128 to 130.
  run_on_work_pool(last_word - first_word + 1, [&](std::size_t task) {
    const std::size_t word = first_word + task;
    const std::size_t last = std::min(starts_.size(), (word + 1) * 64);
    for (std::size_t block = std::max(first_block, word * 64); block < last; ++block) {
      const std::size_t begin = std::max(starts_[block], from);
      const std::size_t end = block + 1 < starts_.size() ? starts_[block + 1] : covered_;
      const std::uint64_t bit = std::uint64_t{1} << (block % 64);
      for (std::size_t i = begin; i + 2 < end; ++i) {
        const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]),
                   c = static_cast<unsigned char>(text[i + 2]);
        if (a != 0 && b != 0 && c != 0) rows_[row_of(a, b, c) * words_ + word] |= bit;
      }
    }
  });
}

std::vector<std::pair<std::size_t, std::size_t>> NameBlockFilter::ranges_for(std::string_view piece,
                                                                             std::size_t text_size) const {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  const std::size_t covered = std::min(covered_, text_size);
  if (piece.size() < 3 || piece.find('\0') != std::string_view::npos || starts_.empty() || covered == 0) {
    if (text_size > 0) ranges.emplace_back(0, text_size);
    return ranges;
  }
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i + 2 < piece.size(); ++i)
    rows.push_back(row_of(static_cast<unsigned char>(piece[i]), static_cast<unsigned char>(piece[i + 1]),
                          static_cast<unsigned char>(piece[i + 2])));
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const std::size_t used = (starts_.size() + 63) / 64;
  std::vector<std::uint64_t> may(rows_.begin() + static_cast<std::ptrdiff_t>(rows[0] * words_),
                                 rows_.begin() + static_cast<std::ptrdiff_t>(rows[0] * words_ + used));
  // A block stays only if its bit is set in the rows of all runs, though these may come from
  // different names in it.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::uint64_t* row = rows_.data() + rows[r] * words_;
    for (std::size_t w = 0; w < used; ++w) may[w] &= row[w];
  }
  const auto add = [&](std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    if (!ranges.empty() && ranges.back().second == begin)
      ranges.back().second = end;
    else
      ranges.emplace_back(begin, end);
  };
  for (std::size_t w = 0; w < used; ++w) {
    // Clearing the lowest set bit each time yields blocks in ascending order, which lets add()
    // join neighbours: bits 1 and 2 of word 1 give blocks 65 and 66 as one range.
    for (std::uint64_t bits = may[w]; bits != 0; bits &= bits - 1) {
      const std::size_t block = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (block >= starts_.size()) break;
      const std::size_t end = block + 1 < starts_.size() ? starts_[block + 1] : covered;
      add(starts_[block], std::min(end, covered));
    }
  }
  // Names appended since the last cover have no bits yet, so they are handed out unfiltered.
  add(covered, text_size);
  return ranges;
}

}  // namespace quendral
