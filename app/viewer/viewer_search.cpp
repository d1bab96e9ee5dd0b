#include "app/viewer/viewer_search.h"

#include <algorithm>
#include <memory>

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

  // The first (or, backward, the last) line of [from, to) that holds the
  // needle; nothing when none does, or the chunk is not read by its bytes
  // (then `by_lines` is set).
  std::optional<std::size_t> find(std::size_t from, std::size_t to, bool backward, bool& by_lines) {
    by_lines = false;
    const std::vector<std::uint64_t> ends = streamed_.index->boundaries(from, to);
    if (ends.size() < 2) return std::nullopt;
    const std::uint64_t span = ends.back() - ends.front();
    if (span > kChunkBytes + kScreenLineBytes) {
      by_lines = true;
      return std::nullopt;
    }
    if (block_.size() < span) block_.resize(static_cast<std::size_t>(span));
    const std::optional<std::size_t> read = read_at_most(streamed_.fd.get(), block_.data(), span, ends.front());
    if (!read) {
      by_lines = true;
      return std::nullopt;
    }
    std::string_view rest(block_.data(), *read);
    while (!rest.empty()) {
      std::size_t at = backward ? scan_.rfind(rest) : scan_.find(rest);
      if (scan_.has_k()) {
        const std::size_t kelvin = kelvin_sign_at(rest, backward);
        if (kelvin != std::string_view::npos && (at == std::string_view::npos || (backward ? kelvin > at : kelvin < at)))
          at = kelvin;
      }
      if (at == std::string_view::npos) return std::nullopt;
      const std::uint64_t offset = static_cast<std::uint64_t>(rest.data() - block_.data()) + at + ends.front();
      // The line of the place, by the chunk's own boundaries.
      const std::size_t i = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin()) - 1;
      const std::size_t line = from + i;
      if (confirmed(line)) return line;
      const std::size_t line_start = static_cast<std::size_t>(ends[i] - ends.front());
      const std::size_t line_end = static_cast<std::size_t>(std::min<std::uint64_t>(ends[i + 1] - ends.front(), *read));
      if (backward) rest = std::string_view(block_.data(), line_start);
      else rest = std::string_view(block_.data() + line_end, *read - line_end);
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
  std::vector<char> block_;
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
  const LineIndex& index = *std::get<StreamedLines>(content).index;
  if (forward) {
    const std::size_t end = std::max(bound, start);
    const std::vector<std::uint64_t> b = index.boundaries(start, std::min(end, start + kChunkLines));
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
  const std::vector<std::uint64_t> b = index.boundaries(lowest, start);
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
      const std::size_t end = search_chunk_end(viewer.content, search.pos, true, search.limit);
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
      const std::size_t start = search_chunk_end(viewer.content, search.limit, false, search.pos);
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
