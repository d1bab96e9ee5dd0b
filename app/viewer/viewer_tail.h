#pragma once
// The end of a streamed file before its lines are counted: End shows the
// last lines at once by reading backwards from the file's end, as a pager
// does, instead of waiting for the loader to reach it. The lines found that
// way are known by their byte offsets only; their numbers come once the
// loader is done. Moving up past what was read reads further back.

#include <cstddef>
#include <cstdint>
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

// Moves the top of `tail` by `delta` lines, reading back when it would
// move above what was read; stays at the file's start and within the last
// page. False when the view could not be read further back.
bool scroll_tail(int fd, TailView& tail, std::ptrdiff_t delta, std::size_t rows);

}  // namespace quendral
