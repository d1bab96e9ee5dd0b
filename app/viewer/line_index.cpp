#include "app/viewer/line_index.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quendral {
namespace {

// Lines a block holds at most; its offsets are reserved at once, so that a
// growing table never holds twice what it needs.
constexpr std::size_t kBlockLines = 16'384;

}  // namespace

LineIndex::LineIndex() { push(0); }

void LineIndex::push(std::uint64_t offset) {
  if (blocks_.empty() || blocks_.back().offsets.size() == kBlockLines ||
      offset - blocks_.back().base > UINT32_MAX) {
    Block block;
    block.base = offset;
    block.first = count_;
    block.offsets.reserve(kBlockLines);
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  block.offsets.push_back(static_cast<std::uint32_t>(offset - block.base));
  ++count_;
}

std::uint64_t LineIndex::at(std::size_t index) const {
  auto block = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                                [](std::size_t i, const Block& b) { return i < b.first; });
  --block;
  return block->base + block->offsets[index - block->first];
}

std::size_t LineIndex::line_count() const {
  std::lock_guard hold(mutex_);
  return count_ - 1;
}

std::vector<std::uint64_t> LineIndex::boundaries(std::size_t from, std::size_t to) const {
  std::lock_guard hold(mutex_);
  std::vector<std::uint64_t> out;
  if (from >= count_) return out;
  to = std::min(to, count_ - 1);
  out.reserve(to - from + 1);
  // One look-up for the first block, then the blocks in turn.
  auto block = std::upper_bound(blocks_.begin(), blocks_.end(), from,
                                [](std::size_t i, const Block& b) { return i < b.first; });
  --block;
  for (std::size_t i = from; i <= to; ++i) {
    if (i - block->first == block->offsets.size()) ++block;
    out.push_back(block->base + block->offsets[i - block->first]);
  }
  return out;
}

std::uint64_t LineIndex::last_boundary() const {
  std::lock_guard hold(mutex_);
  return at(count_ - 1);
}

std::size_t LineIndex::line_of(std::uint64_t offset) const {
  std::lock_guard hold(mutex_);
  if (count_ < 2) return 0;
  auto block = std::upper_bound(blocks_.begin(), blocks_.end(), offset,
                                [](std::uint64_t at, const Block& b) { return at < b.base; });
  if (block == blocks_.begin()) return 0;
  --block;
  const std::uint64_t distance = offset - block->base;
  auto inside = std::upper_bound(block->offsets.begin(), block->offsets.end(),
                                 static_cast<std::uint32_t>(std::min<std::uint64_t>(distance, UINT32_MAX)));
  const std::size_t line = block->first + static_cast<std::size_t>(inside - block->offsets.begin()) - 1;
  return std::min(line, count_ - 2);
}

bool LineIndex::append(const std::vector<std::uint64_t>& offsets, std::size_t limit) {
  std::lock_guard hold(mutex_);
  for (std::uint64_t offset : offsets) {
    if (count_ >= limit) break;
    push(offset);
  }
  return count_ >= limit;
}

std::size_t LineIndex::memory_used() const {
  std::lock_guard hold(mutex_);
  std::size_t bytes = blocks_.capacity() * sizeof(Block);
  for (const Block& block : blocks_) bytes += block.offsets.capacity() * sizeof(std::uint32_t);
  return bytes;
}

void index_lines(OwnedFd fd, const std::shared_ptr<LineIndex>& index, const std::function<void()>& piece_done) {
  std::vector<char> buffer(kLoaderPiece);
  std::vector<std::uint64_t> batch;
  std::uint64_t offset = 0;
  while (!index->stop) {
    index->end_look.answer(fd.get());
    std::size_t filled = 0;
    bool failed = false;
    while (filled < buffer.size()) {
      const ssize_t n = ::pread(fd.get(), buffer.data() + filled, buffer.size() - filled,
                                static_cast<off_t>(offset + filled));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      filled += static_cast<std::size_t>(n);
    }
    if (failed || filled == 0) break;
    for (const char* at = buffer.data(); (at = static_cast<const char*>(
                                               std::memchr(at, '\n', buffer.data() + filled - at))) != nullptr;
         ++at)
      batch.push_back(offset + static_cast<std::uint64_t>(at - buffer.data()) + 1);
    const bool cut = index->append(batch);
    batch.clear();
    if (cut) {
      index->capped = true;
      index->complete = true;
      if (piece_done) piece_done();
      return;
    }
    offset += filled;
    if (piece_done) piece_done();
  }
  if (index->last_boundary() < offset) index->append({offset});
  index->complete = true;
  if (piece_done) piece_done();
}

}  // namespace quendral
