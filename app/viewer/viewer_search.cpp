#include "app/viewer/viewer_search.h"

#include <algorithm>
#include <memory>
#include <span>

#include "app/viewer/positioned_read.h"
#include "core/base/utf8.h"
#include "core/i18n/tr.h"
#include "core/text/ascii_folded_scan.h"
#include "core/text/folded_search.h"

namespace quendral {
namespace {

constexpr std::size_t kChunkLines = 4'096;
constexpr std::uint64_t kChunkBytes = 4'194'304;
constexpr std::chrono::milliseconds kStep{40};
// The bytes a search of a streamed file reads and scans at once.
constexpr std::size_t kScanBlock = 4'194'304;

// Where the chunk of a streamed file from `start` ends (see
// search_chunk_end); `b` receives the boundaries it was measured by: those
// of the lines from `b_first` on, which cover the chunk's lines and the end
// of its last one (as far as the index knows them).
std::size_t streamed_chunk_end(const LineIndex& index, std::size_t start, bool forward, std::size_t bound,
                               std::vector<std::uint64_t>& b, std::size_t& b_first) {
  if (forward) {
    const std::size_t end = std::max(bound, start);
    b = index.boundaries(start, std::min(end, start + kChunkLines));
    b_first = start;
    std::uint64_t bytes = 0;
    std::size_t at = start;
    while (at < end && at - start < kChunkLines) {
      const std::size_t i = at - start;
      const std::uint64_t length = i + 1 < b.size() ? std::min<std::uint64_t>(b[i + 1] - b[i], kScreenLineBytes) : 0;
      if (at > start && bytes + length > kChunkBytes) break;
      bytes += length;
      ++at;
    }
    return at;
  }
  const std::size_t floor = std::min(bound, start);
  const std::size_t lowest = std::max(floor, start > kChunkLines ? start - kChunkLines : 0);
  b = index.boundaries(lowest, start);
  b_first = lowest;
  std::uint64_t bytes = 0;
  std::size_t at = start;
  while (at > lowest) {
    const std::size_t i = at - 1 - lowest;
    const std::uint64_t length = i + 1 < b.size() ? std::min<std::uint64_t>(b[i + 1] - b[i], kScreenLineBytes) : 0;
    if (at < start && bytes + length > kChunkBytes) break;
    bytes += length;
    --at;
  }
  return at;
}

bool line_has(std::string_view line, std::string_view needle) { return !folded_matches(line, needle).empty(); }

void hit(Viewer& viewer, std::size_t line) {
  viewer.matched = line;
  viewer.top = line > viewer.rows / 3 ? line - viewer.rows / 3 : 0;
  viewer.notice.reset();
  viewer.pending_search.reset();
}

// A chunk of a streamed file is searched by its bytes when the needle is
// ASCII: the chunk's lines are read in one piece and scanned without
// decoding or splitting them (for the needle in any case of its letters,
// or a Kelvin sign where the needle holds a "k"), and only the line of such
// a place is decoded and matched as every line is. A chunk holding a line
// longer than a screen line is searched line by line.
class ChunkBytes {
 public:
  ChunkBytes(const Viewer& viewer, std::string_view needle)
      : viewer_(viewer), streamed_(std::get<StreamedLines>(viewer.content)), needle_(needle), scan_(needle) {}

  // Where the next chunk from `start` ends or starts, as search_chunk_end
  // says; `find` then takes the boundaries it was measured by.
  std::size_t chunk_end(std::size_t start, bool forward, std::size_t bound) {
    return streamed_chunk_end(*streamed_.index, start, forward, bound, measured_, measured_first_);
  }

  // The first (or, backward, the last) line of [from, to), the chunk
  // `chunk_end` gave last, that holds the needle; nothing when none does,
  // or the chunk is not read by its bytes (then `by_lines` is set).
  std::optional<std::size_t> find(std::size_t from, std::size_t to, bool backward, bool& by_lines) {
    by_lines = false;
    // The chunk's boundaries, from line `from` to line `to` (as far as known).
    if (from < measured_first_ || from - measured_first_ >= measured_.size()) return std::nullopt;
    const std::size_t skip = from - measured_first_;
    const std::span<const std::uint64_t> ends(measured_.data() + skip,
                                              std::min(measured_.size(), to - measured_first_ + 1) - skip);
    if (ends.size() < 2) return std::nullopt;
    const std::uint64_t span = ends.back() - ends.front();
    if (span > kChunkBytes + kScreenLineBytes) {
      by_lines = true;
      return std::nullopt;
    }
    // The bytes are read over what an earlier chunk left: the block grows
    // (up to the largest chunk read by its bytes) without being cleared or
    // copied.
    if (block_size_ < span) {
      block_size_ = std::max(static_cast<std::size_t>(span),
                             std::min<std::size_t>(2 * block_size_, kChunkBytes + kScreenLineBytes));
      block_ = std::make_unique_for_overwrite<char[]>(block_size_);
    }
    const std::optional<std::size_t> read = read_at_most(streamed_.fd.get(), block_.get(), span, ends.front());
    if (!read) {
      by_lines = true;
      return std::nullopt;
    }
    std::string_view rest(block_.get(), *read);
    while (!rest.empty()) {
      std::size_t at = backward ? scan_.rfind(rest) : scan_.find(rest);
      if (scan_.has_k()) {
        const std::size_t kelvin = kelvin_sign_at(rest, backward);
        if (kelvin != std::string_view::npos && (at == std::string_view::npos || (backward ? kelvin > at : kelvin < at)))
          at = kelvin;
      }
      if (at == std::string_view::npos) return std::nullopt;
      const std::uint64_t offset = static_cast<std::uint64_t>(rest.data() - block_.get()) + at + ends.front();
      // The line of the place, by the chunk's own boundaries.
      const std::size_t i = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin()) - 1;
      const std::size_t line = from + i;
      if (confirmed(line)) return line;
      const std::size_t line_start = static_cast<std::size_t>(ends[i] - ends.front());
      const std::size_t line_end = static_cast<std::size_t>(std::min<std::uint64_t>(ends[i + 1] - ends.front(), *read));
      if (backward) rest = std::string_view(block_.get(), line_start);
      else rest = std::string_view(block_.get() + line_end, *read - line_end);
    }
    return std::nullopt;
  }

 private:
  bool confirmed(std::size_t line) const {
    const std::vector<std::string> lines = decoded_lines_range(viewer_, line, line + 1, kScreenLineBytes);
    return !lines.empty() && line_has(lines.front(), needle_);
  }

  const Viewer& viewer_;
  const StreamedLines& streamed_;
  std::string_view needle_;
  AsciiFoldedScan scan_;
  std::vector<std::uint64_t> measured_;
  std::size_t measured_first_ = 0;
  std::unique_ptr<char[]> block_;
  std::size_t block_size_ = 0;
};

bool searched_by_bytes(const Viewer& viewer, const PendingSearch& search) {
  return std::holds_alternative<StreamedLines>(viewer.content) && !search.needle.empty() && is_ascii(search.needle);
}

void begin(Viewer& viewer, PendingSearch search, const SearchClock& now) {
  viewer.pending_search = std::move(search);
  search_in_viewer(viewer, now);
}

}  // namespace

std::size_t search_chunk_end(const ViewerContent& content, std::size_t start, bool forward, std::size_t bound) {
  if (std::holds_alternative<InMemoryLines>(content)) {
    if (forward) return std::min(start + kChunkLines, bound);
    return std::max({start > kChunkLines ? start - kChunkLines : 0, bound});
  }
  std::vector<std::uint64_t> b;
  std::size_t b_first = 0;
  return streamed_chunk_end(*std::get<StreamedLines>(content).index, start, forward, bound, b, b_first);
}

void start_viewer_search(Viewer& viewer, std::string text, const SearchClock& now) {
  viewer.search_text = std::move(text);
  viewer.matched.reset();
  viewer.pending_search.reset();
  if (viewer.search_text.empty()) return;
  const std::size_t count = viewer_line_count(viewer).first;
  begin(viewer, PendingSearch{lower_case_by_character(viewer.search_text), viewer.top, count, viewer.top, count, false},
        now);
}

void search_next_in_viewer(Viewer& viewer, bool backward, const SearchClock& now) {
  if (viewer.search_text.empty()) return;
  const std::string needle = lower_case_by_character(viewer.search_text);
  if (!backward) {
    const std::size_t start = viewer.matched ? *viewer.matched + 1 : viewer.top;
    const std::size_t count = viewer_line_count(viewer).first;
    begin(viewer, PendingSearch{needle, start, count, start, count, false}, now);
    return;
  }
  const std::size_t upper = viewer.matched ? *viewer.matched : viewer.top;
  begin(viewer, PendingSearch{needle, 0, upper, 0, upper, true}, now);
}

bool search_in_viewer(Viewer& viewer, const SearchClock& now) {
  if (!viewer.pending_search) return false;
  PendingSearch search = std::move(*viewer.pending_search);
  viewer.pending_search.reset();
  const auto deadline = now() + kStep;
  auto progress = [&] {
    const std::size_t span = search.span_end - search.span_start;
    const std::size_t left = search.limit - search.pos;
    const std::size_t pct = (span - std::min(left, span)) * 100 / std::max<std::size_t>(span, 1);
    viewer.notice = tr("viewer.searching", {{"text", viewer.search_text}, {"pct", std::to_string(pct)}});
    viewer.pending_search = std::move(search);
    return true;
  };
  std::optional<ChunkBytes> bytes;
  if (searched_by_bytes(viewer, search)) bytes.emplace(viewer, search.needle);
  while (search.pos < search.limit) {
    if (!search.backward) {
      const std::size_t end =
          bytes ? bytes->chunk_end(search.pos, true, search.limit) : search_chunk_end(viewer.content, search.pos, true, search.limit);
      bool by_lines = true;
      if (bytes) {
        if (const std::optional<std::size_t> line = bytes->find(search.pos, end, false, by_lines)) {
          hit(viewer, *line);
          return true;
        }
      }
      const std::vector<std::string> lines = 
          by_lines ? decoded_lines_range(viewer, search.pos, end, kScreenLineBytes) : std::vector<std::string>{};
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (line_has(lines[i], search.needle)) {
          hit(viewer, search.pos + i);
          return true;
        }
      search.pos = end;
    } else {
      const std::size_t start = bytes ? bytes->chunk_end(search.limit, false, search.pos)
                                      : search_chunk_end(viewer.content, search.limit, false, search.pos);
      bool by_lines = true;
      if (bytes) {
        if (const std::optional<std::size_t> line = bytes->find(start, search.limit, true, by_lines)) {
          hit(viewer, *line);
          return true;
        }
      }
      const std::vector<std::string> lines = 
          by_lines ? decoded_lines_range(viewer, start, search.limit, kScreenLineBytes) : std::vector<std::string>{};
      for (std::size_t i = lines.size(); i-- > 0;)
        if (line_has(lines[i], search.needle)) {
          hit(viewer, start + i);
          return true;
        }
      search.limit = start;
    }
    if (search.pos < search.limit && now() >= deadline) return progress();
  }
  // The end of the range.
  const auto [count, complete] = viewer_line_count(viewer);
  if (complete && (search.backward || search.limit >= count)) {
    viewer.notice = tr("viewer.not_found", {{"text", viewer.search_text}});
    return true;
  }
  viewer.notice = tr("viewer.still_reading");
  if (!search.backward) {
    search.limit = count;
    search.span_end = count;
    viewer.pending_search = std::move(search);
  }
  return true;
}

}  // namespace quendral
