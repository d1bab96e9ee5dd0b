#pragma once
// Searching the viewed text while the file may still be loading, without
// ever holding the run loop: a search runs in steps of at most 40 ms, each
// reading bounded chunks of lines (at most 4,096 lines and about 4 MiB;
// for an ASCII text, a streamed file is read in blocks of 256 KiB scanned
// by their bytes, and only a line that may hold the text is decoded);
// between steps the status line shows how far it got, and the run loop
// takes the next step on its next pass. Matching ignores letter case on
// both sides; there are no patterns and no wrapping around the file's ends.
// A hit is brought into view (viewer_hit.h); an ASCII text found in a long
// line only past its first MiB, the part shown, is a hit whose notice says
// how far into the line it lies.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "app/viewer/viewer.h"

namespace quendral {

// The bytes a search of a streamed file for an ASCII text reads and scans
// at once: a block the processor's cache holds from the copy to the scan.
inline constexpr std::size_t kSearchBlock = 262'144;

using SearchClock = std::function<std::chrono::steady_clock::time_point()>;
inline SearchClock steady_search_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

// The search prompt confirmed: remembers `text`, clears the match and,
// for a text that is not empty, searches forward from the top line.
void start_viewer_search(Viewer& viewer, std::string text, const SearchClock& now = steady_search_clock());

// Repeats the last search from the line after the match (or from the top
// line), forward or backward.
void search_next_in_viewer(Viewer& viewer, bool backward, const SearchClock& now = steady_search_clock());

// One step of the pending search; nothing when none is pending. True when
// the view changed (a hit, progress or an end).
bool search_in_viewer(Viewer& viewer, const SearchClock& now = steady_search_clock());

// Where the next chunk from `start` ends (forward, at most `bound`) or
// starts (backward, at least `bound`).
std::size_t search_chunk_end(const ViewerContent& content, std::size_t start, bool forward, std::size_t bound);

}  // namespace quendral
