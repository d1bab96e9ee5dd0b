/*
 * Finds where the last lines of a file start by reading it backwards in blocks, and keeps those
 * offsets as a window that can be scrolled. The window grows only at its front, when a move up
 * needs lines above those held. One thread asks for the window and another reads it; two counters
 * under a mutex tell whether the answer held belongs to the latest question.
 */
#include "app/viewer/viewer_tail.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/viewer/positioned_read.h"

namespace quendral {
namespace {

constexpr std::size_t kBackBlock = 65'536;
// Pages read beyond the one shown, so that the first moves up need no read.
constexpr std::size_t kPagesAhead = 4;

// A short read counts as a failure too, since the scan relies on a full block.
bool read_exactly(int fd, char* into, std::size_t size, std::uint64_t offset) {
  const std::optional<std::size_t> filled = read_at_most(fd, into, size, offset);
  return filled && *filled == size;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> line_starts_before(int fd, std::uint64_t upto, std::size_t want) {
  std::vector<std::uint64_t> found;  // descending while collected
  if (want == 0 || upto == 0) return found;
  std::string block(kBackBlock, '\0');
  std::uint64_t low = upto;
  while (low > 0 && found.size() < want) {
    // Tested between blocks: after 64 full blocks with too few line starts, the place reached
    // stands in for one.
    if (upto - low >= kTailReach) {
      found.push_back(low);
      break;
    }
    const std::uint64_t from = low > kBackBlock ? low - kBackBlock : 0;
    const std::size_t size = static_cast<std::size_t>(low - from);
    if (!read_exactly(fd, block.data(), size, from)) return std::nullopt;
    for (std::size_t end = size; found.size() < want && end > 0;) {
      const void* at = ::memrchr(block.data(), '\n', end);
      if (at == nullptr) break;
      end = static_cast<std::size_t>(static_cast<const char*>(at) - block.data());
      const std::uint64_t start = from + end + 1;
      // A newline just before `upto` ends the last line and starts none: "a\nb\n" with `upto` 4
      // gives 0 and 2, not 4.
      if (start < upto) found.push_back(start);
    }
    low = from;
  }
  // The first line has no newline before it, so the scan can't find its start.
  if (low == 0 && found.size() < want && (found.empty() || found.back() != 0)) found.push_back(0);
  std::reverse(found.begin(), found.end());
  return found;
}

std::optional<TailView> tail_of_file(int fd, std::size_t rows) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  rows = std::max<std::size_t>(rows, 1);
  std::optional<std::vector<std::uint64_t>> starts = line_starts_before(fd, size, rows * (kPagesAhead + 1));
  if (!starts) return std::nullopt;
  TailView tail;
  tail.starts = std::move(*starts);
  tail.starts.push_back(size);
  tail.first = tail.lines() > rows ? tail.lines() - rows : 0;
  return tail;
}

void EndLook::ask(std::size_t rows) {
  std::lock_guard lock(mutex_);
  ++asked_;
  rows_ = rows;
  found_.reset();
}

void EndLook::answer(int fd) {
  std::uint64_t question = 0;
  std::size_t rows = 0;
  {
    std::lock_guard lock(mutex_);
    if (answered_ == asked_) return;
    question = asked_;
    rows = rows_;
  }
  // Read without the lock, so that ask() and take() need not wait for the file.
  std::optional<TailView> view = tail_of_file(fd, rows);
  std::lock_guard lock(mutex_);
  // Asked again meanwhile: the next piece answers that question.
  if (question != asked_) return;
  answered_ = question;
  found_ = std::move(view);
}

std::optional<TailView> EndLook::take() {
  std::lock_guard lock(mutex_);
  if (answered_ != asked_) return std::nullopt;
  std::optional<TailView> view = std::move(found_);
  // A moved-from optional still holds a value; without the reset a second call would return an
  // emptied view.
  found_.reset();
  return view;
}

bool scroll_tail(int fd, TailView& tail, std::ptrdiff_t delta, std::size_t rows) {
  rows = std::max<std::size_t>(rows, 1);
  if (delta < 0 && static_cast<std::size_t>(-delta) > tail.first && !tail.starts.empty() && tail.starts.front() > 0) {
    const std::size_t missing = static_cast<std::size_t>(-delta) - tail.first;
    std::optional<std::vector<std::uint64_t>> more =
        line_starts_before(fd, tail.starts.front(), std::max(missing, rows * kPagesAhead));
    if (!more) return false;
    // Keeps the top on the same line once the new starts go in front: from 10, with 80 added, it
    // is 90, and a `delta` of -30 then gives 60.
    tail.first += more->size();
    tail.starts.insert(tail.starts.begin(), more->begin(), more->end());
  }
  const std::ptrdiff_t last_top = tail.lines() > rows ? static_cast<std::ptrdiff_t>(tail.lines() - rows) : 0;
  tail.first = static_cast<std::size_t>(
      std::clamp(static_cast<std::ptrdiff_t>(tail.first) + delta, std::ptrdiff_t{0}, last_top));
  return true;
}

}  // namespace quendral
