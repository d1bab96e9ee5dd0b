/*
 * Builds and queries a compact table of line starts. index_lines reads the file piece by piece,
 * finds the line feeds and hands each piece's boundaries to append, which pushes them under the
 * mutex; the queries take the same mutex, so they see whole appends only. push stores an absolute
 * offset for every 64th boundary and lengths for the others; seek and step undo that coding, so
 * the three must change together.
 */
#include "app/viewer/line_index.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "app/viewer/positioned_read.h"

namespace quendral {
namespace {

// Boundaries a group holds: a boundary is found from its group's first
// one by adding up at most 63 lengths.
constexpr std::size_t kGroupLines = 64;
// A length below it is its own byte; from it on, the byte is followed by
// the length in groups of seven bits, the lowest first.
constexpr std::uint8_t kLongLength = 255;

}  // namespace

// Boundary 0 exists from the start, so count_ - 1 never wraps and groups_ is never empty.
LineIndex::LineIndex() { push(0); }

// Offsets must ascend, since a length is an unsigned difference. A group's first boundary stores
// no length, only where those of its successors begin.
void LineIndex::push(std::uint64_t offset) {
  if (count_ % kGroupLines == 0) {
    groups_.push_back(Group{offset, lengths_.size()});
  } else {
    std::uint64_t length = offset - last_;
    if (length < kLongLength) {
      lengths_.push_back(static_cast<std::uint8_t>(length));
    } else {
      lengths_.push_back(kLongLength);
      // Length 300 is stored as 255, 172, 2: its low seven bits are 44, which the continue bit
      // makes 172, and 300 >> 7 is 2.
      for (; length >= 0x80; length >>= 7) lengths_.push_back(static_cast<std::uint8_t>(length | 0x80));
      lengths_.push_back(static_cast<std::uint8_t>(length));
    }
  }
  last_ = offset;
  ++count_;
}

LineIndex::Cursor LineIndex::seek(std::size_t index) const {
  const Group& group = groups_[index / kGroupLines];
  Cursor cursor{index - index % kGroupLines, group.offset, group.at};
  while (cursor.index < index) step(cursor);
  return cursor;
}

// Needs a next boundary in the table. No length leads into a group's first boundary, so there the
// cursor is reset from the group.
void LineIndex::step(Cursor& cursor) const {
  ++cursor.index;
  if (cursor.index % kGroupLines == 0) {
    const Group& group = groups_[cursor.index / kGroupLines];
    cursor.offset = group.offset;
    cursor.at = group.at;
    return;
  }
  std::uint64_t length = lengths_[cursor.at++];
  if (length == kLongLength) {
    length = 0;
    for (unsigned shift = 0;; shift += 7) {
      const std::uint8_t byte = lengths_[cursor.at++];
      length |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) break;
    }
  }
  cursor.offset += length;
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
  Cursor cursor = seek(from);
  out.push_back(cursor.offset);
  while (cursor.index < to) {
    step(cursor);
    out.push_back(cursor.offset);
  }
  return out;
}

std::uint64_t LineIndex::last_boundary() const {
  std::lock_guard hold(mutex_);
  return last_;
}

std::size_t LineIndex::line_of(std::uint64_t offset) const {
  std::lock_guard hold(mutex_);
  if (count_ < 2) return 0;
  // The last group that starts at or below the offset, then its lines.
  std::size_t low = 0, high = groups_.size();
  // Throughout, group `low` starts at or below the offset (group 0 starts at 0) and group `high`,
  // if there is one, above it.
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    if (groups_[middle].offset <= offset) low = middle;
    else high = middle;
  }
  Cursor cursor = seek(low * kGroupLines);
  while (cursor.index + 1 < count_) {
    Cursor next = cursor;
    step(next);
    if (next.offset > offset) break;
    cursor = next;
  }
  return std::min(cursor.index, count_ - 2);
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
  return groups_.memory_used() + lengths_.memory_used();
}

void index_lines(OwnedFd fd, const std::shared_ptr<LineIndex>& index, const std::function<void()>& piece_done,
                 std::size_t line_cap) {
  std::vector<char> buffer(kLoaderPiece);
  std::vector<std::uint64_t> batch;
  std::uint64_t offset = 0;
  while (!index->stop) {
    index->end_look.answer(fd.get());
    const std::optional<std::size_t> read = read_at_most(fd.get(), buffer.data(), buffer.size(), offset);
    if (!read || *read == 0) break;
    const std::size_t filled = *read;
    // A line starts one byte after the line feed before it: line feeds at 2 and 5 of a piece read
    // at offset 100 give 103 and 106.
    for (const char* at = buffer.data(); (at = static_cast<const char*>(
                                               std::memchr(at, '\n', buffer.data() + filled - at))) != nullptr;
         ++at)
      batch.push_back(offset + static_cast<std::uint64_t>(at - buffer.data()) + 1);
    // A number of lines needs one boundary more than that, hence the + 1.
    const bool cut = index->append(batch, line_cap + 1);
    batch.clear();
    if (cut) {
      index->capped = true;
      // Set after `capped`, so a reader that sees `complete` also sees why the loader ended.
      index->complete = true;
      if (piece_done) piece_done();
      return;
    }
    offset += filled;
    if (piece_done) piece_done();
  }
  // Text after the last line feed becomes a final line; an empty file, or one that ends in a line
  // feed, adds nothing here.
  if (index->last_boundary() < offset) index->append({offset});
  index->complete = true;
  if (piece_done) piece_done();
}

}  // namespace quendral
