#include "app/viewer/viewer_search.h"

#include <algorithm>

#include "core/i18n/tr.h"
#include "core/text/folded_search.h"

namespace quendral {
namespace {

constexpr std::size_t kChunkLines = 4'096;
constexpr std::uint64_t kChunkBytes = 4'194'304;
constexpr std::chrono::milliseconds kStep{40};

bool line_has(std::string_view line, std::string_view needle) { return !folded_matches(line, needle).empty(); }

void hit(Viewer& viewer, std::size_t line) {
  viewer.matched = line;
  viewer.top = line > viewer.rows / 3 ? line - viewer.rows / 3 : 0;
  viewer.notice.reset();
  viewer.pending_search.reset();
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
  while (search.pos < search.limit) {
    if (!search.backward) {
      const std::size_t end = search_chunk_end(viewer.content, search.pos, true, search.limit);
      const std::vector<std::string> lines = decoded_lines_range(viewer, search.pos, end, kScreenLineBytes);
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (line_has(lines[i], search.needle)) {
          hit(viewer, search.pos + i);
          return true;
        }
      search.pos = end;
    } else {
      const std::size_t start = search_chunk_end(viewer.content, search.limit, false, search.pos);
      const std::vector<std::string> lines = decoded_lines_range(viewer, start, search.limit, kScreenLineBytes);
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
