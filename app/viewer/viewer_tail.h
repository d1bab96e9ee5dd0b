#pragma once
// The end of a streamed file before its lines are counted: End shows the
// last lines by reading backwards from the file's end, as a pager does,
// instead of waiting for the loader to count its way there. The key only
// asks (EndLook): the loader reads them back on its thread before its next
// piece, and the view shows them when the loader reports. The lines found
// that way are known by their byte offsets only; their numbers come once
// the loader is done. Moving up past what was read reads further back.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace quendral {

// How far back one look reads at most: a line longer than that starts,
// for the view, where the look stopped.
inline constexpr std::uint64_t kTailReach = 4'194'304;

struct TailView {
  // Ascending: the starts of the lines read back from the end, then the
  // end of the last one (the file's size when the view was made).
  std::vector<std::uint64_t> starts;
  std::size_t first = 0;  // the line of `starts` at the top of the screen
  std::size_t lines() const { return starts.empty() ? 0 : starts.size() - 1; }
};

// The starts of at most `want` lines that end at `upto` (the end of the
// file or the start of a line), ascending, found by reading back from it
// in blocks; fewer when the file's start is reached, or kTailReach bytes
// were read without finding enough (the lowest place read then counts as
// a start). Nothing on a read error.
std::optional<std::vector<std::uint64_t>> line_starts_before(int fd, std::uint64_t upto, std::size_t want);

// The view of the last `rows` lines of the file behind `fd` (a few pages
// more are read, for moving up), the last page at the top.
std::optional<TailView> tail_of_file(int fd, std::size_t rows);

// End's question to the loader: the run loop asks for the view of the
// last lines of a page of `rows` (asking reads nothing), the loader reads
// it with tail_of_file before its next piece, and the run loop takes it
// when the loader reports. A question asked again while the loader reads
// is answered anew; only the answer to the last one is taken.
class EndLook {
 public:
  void ask(std::size_t rows);
  // On the loader's thread: reads the view the last question waits for,
  // if one does, from the file behind `fd`.
  void answer(int fd);
  // The view read for the last question, once; none while it waits, and
  // none when the file could not be read.
  std::optional<TailView> take();

 private:
  std::mutex mutex_;
  std::uint64_t asked_ = 0;     // questions asked so far
  std::uint64_t answered_ = 0;  // the last question answered
  std::size_t rows_ = 0;
  std::optional<TailView> found_;
};

// Moves the top of `tail` by `delta` lines, reading back when it would
// move above what was read; stays at the file's start and within the last
// page. False when the view could not be read further back.
bool scroll_tail(int fd, TailView& tail, std::ptrdiff_t delta, std::size_t rows);

}  // namespace quendral
