#pragma once
// LineIndex: where every line of a streamed file starts, filled by the
// loader thread while the viewer reads from it. The loader reads the file in
// 1 MiB pieces with positioned reads and takes the lock once a piece to
// append that piece's line starts; readers take it only to copy the few
// boundaries they need. The table keeps each line's length in one byte
// (a longer line in a few more), and the offset of every 64th line, about
// 1.3 bytes a line: the table of a 1 GB log of short lines takes some 15 MB.
//
// Line i is the bytes from boundary i up to boundary i + 1 (its line break
// included); the table starts with the single boundary 0, and a file that
// does not end in a line feed gets its end as a last boundary. Besides the
// table the two share End's question (EndLook, viewer_tail.h), which the
// loader answers between its pieces.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/viewer/viewer_tail.h"
#include "core/base/owned_fd.h"

namespace quendral {

inline constexpr std::size_t kLoaderPiece = 1'048'576;
inline constexpr std::size_t kLineCap = 20'000'000;

class LineIndex {
 public:
  LineIndex();

  // The loader has finished (end of file, a read error, the line cap or a
  // stop). Set after the last append: a reader that sees it sees the final table.
  std::atomic<bool> complete{false};
  // The loader stopped at the line cap.
  std::atomic<bool> capped{false};
  // Set by the viewer when it closes or reloads; the loader ends at its next piece.
  std::atomic<bool> stop{false};
  // End asked for the file's last lines before they are counted.
  EndLook end_look;

  // Lines known: boundaries less one.
  std::size_t line_count() const;
  // The boundaries `from` to `to`, both included, clamped to the table.
  std::vector<std::uint64_t> boundaries(std::size_t from, std::size_t to) const;
  std::uint64_t last_boundary() const;
  // The line that holds byte `offset`: the last boundary at or below it,
  // at most the last line known (0 while none is).
  std::size_t line_of(std::uint64_t offset) const;
  // Appends ascending offsets, keeping at most `limit` boundaries; true
  // once the table holds that many (the loader then stops at the cap).
  bool append(const std::vector<std::uint64_t>& offsets, std::size_t limit = kLineCap + 1);

  // Bytes the table takes (for the memory check of the benchmark and tests).
  std::size_t memory_used() const;

 private:
  // A table that grows in pages of 64 KiB, so that growing never copies it
  // nor holds it twice.
  template <class T>
  class Paged {
   public:
    void push_back(T value) {
      if (pages_.empty() || pages_.back().size() == kPage) {
        pages_.emplace_back();
        pages_.back().reserve(kPage);
      }
      pages_.back().push_back(value);
      ++size_;
    }
    const T& operator[](std::size_t i) const { return pages_[i / kPage][i % kPage]; }
    std::size_t size() const { return size_; }
    std::size_t memory_used() const {
      return pages_.capacity() * sizeof(std::vector<T>) + pages_.size() * kPage * sizeof(T);
    }

   private:
    static constexpr std::size_t kPage = 65'536 / sizeof(T);
    std::vector<std::vector<T>> pages_;
    std::size_t size_ = 0;
  };
  // Every 64th boundary: its offset, and where the lengths of the lines
  // after it start in `lengths_`.
  struct Group {
    std::uint64_t offset = 0;
    std::uint64_t at = 0;
  };
  // A boundary being read: its index, its offset, and where the length up
  // to the next one is.
  struct Cursor {
    std::size_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t at = 0;
  };
  Cursor seek(std::size_t index) const;  // under the lock; index < count_
  void step(Cursor& cursor) const;       // under the lock; to the next boundary
  void push(std::uint64_t offset);       // under the lock

  mutable std::mutex mutex_;
  Paged<Group> groups_;
  Paged<std::uint8_t> lengths_;
  std::size_t count_ = 0;
  std::uint64_t last_ = 0;
};

// The loader's work on its own thread: reads the file behind `fd` (which it
// closes when done) from offset 0 in pieces, records every line start in
// `index`, and calls `piece_done` after each piece it appended and once at
// the end; before each piece it answers End's question (`index->end_look`)
// when one waits. Stops at the line cap (`line_cap` lines), at a read error (the
// end of the last whole piece then counts as the file's end), where a read
// would wait for more (read_at_most) and when `index->stop` is set.
void index_lines(OwnedFd fd, const std::shared_ptr<LineIndex>& index, const std::function<void()>& piece_done,
                 std::size_t line_cap = kLineCap);

}  // namespace quendral
