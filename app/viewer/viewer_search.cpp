#include "app/viewer/viewer_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/viewer/positioned_read.h"
#include "app/viewer/viewer_hit.h"
#include "core/base/utf8.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/text/ascii_folded_scan.h"
#include "core/text/folded_search.h"
#include "core/text/text_decoding.h"

namespace quendral {
namespace {

constexpr std::size_t kChunkLines = 4'096;
constexpr std::uint64_t kChunkBytes = 4'194'304;
constexpr std::chrono::milliseconds kStep{40};

// Where the chunk of a streamed file's lines from `start` ends (see
// search_chunk_end).
std::size_t streamed_chunk_end(const LineIndex& index, std::size_t start, bool forward, std::size_t bound) {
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

// Where line `line` starts (the last boundary known past the table).
std::uint64_t line_start(const LineIndex& index, std::size_t line) {
  const std::vector<std::uint64_t> b = index.boundaries(line, line);
  return b.empty() ? index.last_boundary() : b.front();
}

// How far a search has come through its range, in whole per cent. Lines in
// memory are all known, and so is the range. A streamed file is measured by
// its bytes: while its lines are still being counted a forward search goes
// on to the file's end, which its size tells before the lines do (the
// lines counted so far would make the range grow under the search), and a
// long line searched across steps moves the figure on too.
std::size_t searched_percent(const Viewer& viewer, const PendingSearch& search) {
  const auto* streamed = std::get_if<StreamedLines>(&viewer.content);
  if (!streamed) {
    const std::size_t span = search.span_end - search.span_start;
    const std::size_t left = search.limit - search.pos;
    return (span - std::min(left, span)) * 100 / std::max<std::size_t>(span, 1);
  }
  const LineIndex& index = *streamed->index;
  const std::uint64_t from = line_start(index, search.span_start);
  std::uint64_t to = 0;
  std::uint64_t done = 0;
  if (search.backward) {
    to = line_start(index, search.span_end);
    const std::uint64_t reached = std::min(line_start(index, search.limit), search.resume.value_or(UINT64_MAX));
    done = to - std::clamp(reached, from, to);
  } else {
    to = index.last_boundary();
    struct stat st {};
    if (!index.complete && ::fstat(streamed->fd.get(), &st) == 0)
      to = std::max(to, static_cast<std::uint64_t>(st.st_size));
    const std::uint64_t reached = std::max(line_start(index, search.pos), search.resume.value_or(0));
    done = std::clamp(reached, from, to) - from;
  }
  return to > from ? static_cast<std::size_t>(done * 100 / (to - from)) : 0;
}

bool line_has(std::string_view line, std::string_view needle) { return !folded_matches(line, needle).empty(); }

// A line that holds the needle; `past_shown` when the line is longer than
// the part of it that is shown and the needle stands only beyond that
// part: how far into the line.
struct Found {
  std::size_t line = 0;
  std::optional<std::uint64_t> past_shown;
};

void hit(Viewer& viewer, const Found& found) {
  viewer.matched = found.line;
  show_viewer_hit(viewer, found.line);
  viewer.notice.reset();
  if (found.past_shown)
    viewer.notice = tr("viewer.hit_past_shown", {{"line", std::to_string(found.line + 1)},
                                                 {"at", format_size_with_units(*found.past_shown)},
                                                 {"shown", format_size_with_units(kScreenLineBytes)}});
  viewer.pending_search.reset();
}

// A streamed file is searched by its bytes when the needle is ASCII: the
// bytes of the lines searched are read in blocks and scanned as they are,
// neither decoded nor split into lines (for the needle in any case of its
// letters, or a Kelvin sign where the needle holds a "k"); only the line of
// such a place is decoded and matched as every line is, and the scan goes
// on past that line (backward, before it). Neighbouring blocks share the
// bytes a match could straddle. The scan keeps no line table of its own:
// the line of a place is asked of the index. A line is shown in its first
// MiB: a place past it is a hit only when its line holds the needle nowhere
// in that part, and the search then says how far into the line it lies. A
// step that ends between two blocks leaves the offset it got to in the
// search, so that a line longer than a step reads is searched on, not
// begun again.
class ByteScan {
 public:
  ByteScan(const Viewer& viewer, std::string_view needle)
      : viewer_(viewer),
        streamed_(std::get<StreamedLines>(viewer.content)),
        needle_(needle),
        scan_(needle),
        // A match that starts in one block and ends in the next is whole in
        // the later block (backward, the earlier one) when they share one
        // byte less than it is long; the Kelvin sign takes three.
        shared_(std::max<std::size_t>(needle.size(), scan_.has_k() ? 3 : 1) - 1),
        block_size_(std::max(kSearchBlock, 4 * needle.size())) {}

  // Searches the lines [search.pos, search.limit) until a line holds the
  // needle (the first, backward the last: its number), they are all
  // searched, or `late` says the step is over between two blocks; then
  // `search` says how far it got (its lines, and its offset in `resume`).
  std::optional<Found> run(PendingSearch& search, const std::function<bool()>& late) {
    return search.backward ? backward(search, late) : forward(search, late);
  }

 private:
  std::optional<Found> forward(PendingSearch& search, const std::function<bool()>& late) {
    const std::uint64_t end = boundary(search.limit);
    std::uint64_t at = std::max(boundary(search.pos), search.resume.value_or(0));
    while (at < end) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, end - at));
      const std::size_t got = read_at_most(streamed_.fd.get(), block(want), want, at).value_or(0);
      // A short read (the file now ends sooner, or a read failed): what was
      // not read holds nothing.
      std::uint64_t next = got < want || at + got >= end ? end : at + got - shared_;
      for (std::size_t from = 0;;) {
        const std::size_t place = first_place(std::string_view(block_.get(), got), from);
        if (place == std::string_view::npos) break;
        const std::size_t line = streamed_.index->line_of(at + place);
        const std::uint64_t line_start = boundary(line);
        const std::uint64_t cut = line_start + kScreenLineBytes;
        // The scan goes on past the line, or past the part shown when the
        // line is longer; past that part, after the place. Earlier places
        // in its line had none.
        std::uint64_t go_on = 0;
        if (at + place < cut) {
          if (confirmed(line)) return Found{line, std::nullopt};
          go_on = std::min(boundary(line + 1), cut);
        } else {
          if (holds_needle_at(at + place, boundary(line + 1))) return Found{line, at + place - line_start};
          go_on = at + place + 1;
        }
        if (go_on >= at + got) {
          next = std::max(next, go_on);
          break;
        }
        from = static_cast<std::size_t>(go_on - at);
      }
      at = std::min(next, end);
      if (at < end && late()) {
        search.pos = streamed_.index->line_of(at);
        search.resume = at;
        return std::nullopt;
      }
    }
    search.pos = search.limit;
    search.resume = end;
    return std::nullopt;
  }

  std::optional<Found> backward(PendingSearch& search, const std::function<bool()>& late) {
    const std::uint64_t low = boundary(search.pos);
    std::uint64_t at = std::min(boundary(search.limit), search.resume.value_or(UINT64_MAX));
    while (at > low) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, at - low));
      const std::uint64_t start = at - want;
      const std::size_t got = read_at_most(streamed_.fd.get(), block(want), want, start).value_or(0);
      std::uint64_t next = start > low ? start + shared_ : low;
      for (std::size_t upto = got;;) {
        const std::size_t place = last_place(std::string_view(block_.get(), upto));
        if (place == std::string_view::npos) break;
        const std::size_t line = streamed_.index->line_of(start + place);
        const std::uint64_t line_start = boundary(line);
        // Past the first MiB of its line, the part shown: its line is the
        // hit, beyond that part only when the part holds the needle nowhere.
        if (start + place >= line_start + kScreenLineBytes) {
          if (holds_needle_at(start + place, boundary(line + 1))) {
            if (confirmed(line)) return Found{line, std::nullopt};
            return Found{line, start + place - line_start};
          }
          upto = place;
          continue;
        }
        if (confirmed(line)) return Found{line, std::nullopt};
        if (line_start <= start) {
          next = std::min(next, line_start);
          break;
        }
        upto = static_cast<std::size_t>(line_start - start);
      }
      at = std::max(next, low);
      if (at > low && late()) {
        search.limit = streamed_.index->line_of(at - 1) + 1;
        search.resume = at;
        return std::nullopt;
      }
    }
    search.limit = search.pos;
    search.resume = low;
    return std::nullopt;
  }

  // The block to read `size` bytes into; it grows up to the block size, so
  // that a short search reads into no more than it needs.
  char* block(std::size_t size) {
    if (allocated_ < size) {
      block_ = std::make_unique_for_overwrite<char[]>(size);
      allocated_ = size;
    }
    return block_.get();
  }

  std::uint64_t boundary(std::size_t line) const { return line_start(*streamed_.index, line); }

  // The first place at or after `from` in `bytes` (the last one, backward)
  // where the needle or a Kelvin sign for its "k" may stand; npos if none.
  std::size_t first_place(std::string_view bytes, std::size_t from) const {
    const std::string_view rest = bytes.substr(from);
    std::size_t at = scan_.find(rest);
    if (scan_.has_k()) at = std::min(at, kelvin_sign_at(rest, false));
    return at == std::string_view::npos ? at : from + at;
  }
  std::size_t last_place(std::string_view bytes) const {
    std::size_t at = scan_.rfind(bytes);
    if (scan_.has_k()) {
      const std::size_t kelvin = kelvin_sign_at(bytes, true);
      if (kelvin != std::string_view::npos && (at == std::string_view::npos || kelvin > at)) at = kelvin;
    }
    return at;
  }

  // Whether the needle stands at byte `at` of the file, where the scan
  // found a place for it (a Kelvin sign among them): the bytes around it,
  // up to its line's end `line_end`, decoded as its line is.
  bool holds_needle_at(std::uint64_t at, std::uint64_t line_end) {
    const std::uint64_t reach = 3 * needle_.size();
    const std::uint64_t from = at > needle_.size() ? at - needle_.size() : 0;
    const std::uint64_t to = std::min(line_end, at + reach);
    if (to <= from) return false;
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    const std::size_t got = read_at_most(streamed_.fd.get(), bytes.data(), bytes.size(), from).value_or(0);
    bytes.resize(got);
    return line_has(decode_utf8_or_cp1252(bytes, streamed_.utf8), needle_);
  }

  bool confirmed(std::size_t line) const {
    const std::vector<std::string> lines = decoded_lines_range(viewer_, line, line + 1, kScreenLineBytes);
    return !lines.empty() && line_has(lines.front(), needle_);
  }

  const Viewer& viewer_;
  const StreamedLines& streamed_;
  std::string_view needle_;
  AsciiFoldedScan scan_;
  std::size_t shared_;
  std::size_t block_size_;
  std::unique_ptr<char[]> block_;
  std::size_t allocated_ = 0;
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
  return streamed_chunk_end(*std::get<StreamedLines>(content).index, start, forward, bound);
}

void start_viewer_search(Viewer& viewer, std::string text, const SearchClock& now) {
  viewer.search_text = std::move(text);
  viewer.matched.reset();
  viewer.pending_search.reset();
  if (viewer.search_text.empty()) return;
  const std::size_t count = viewer_line_count(viewer).first;
  begin(viewer,
        PendingSearch{lower_case_by_character(viewer.search_text), viewer.top, count, viewer.top, count, false,
                      std::nullopt, 0},
        now);
}

void search_next_in_viewer(Viewer& viewer, bool backward, const SearchClock& now) {
  if (viewer.search_text.empty()) return;
  const std::string needle = lower_case_by_character(viewer.search_text);
  if (!backward) {
    const std::size_t start = viewer.matched ? *viewer.matched + 1 : viewer.top;
    const std::size_t count = viewer_line_count(viewer).first;
    begin(viewer, PendingSearch{needle, start, count, start, count, false, std::nullopt, 0}, now);
    return;
  }
  const std::size_t upper = viewer.matched ? *viewer.matched : viewer.top;
  begin(viewer, PendingSearch{needle, 0, upper, 0, upper, true, std::nullopt, 0}, now);
}

bool search_in_viewer(Viewer& viewer, const SearchClock& now) {
  if (!viewer.pending_search) return false;
  PendingSearch search = std::move(*viewer.pending_search);
  viewer.pending_search.reset();
  const auto deadline = now() + kStep;
  auto progress = [&] {
    search.shown_pct = std::max(search.shown_pct, searched_percent(viewer, search));
    viewer.notice =
        tr("viewer.searching", {{"text", viewer.search_text}, {"pct", std::to_string(search.shown_pct)}});
    viewer.pending_search = std::move(search);
    return true;
  };
  if (searched_by_bytes(viewer, search)) {
    if (const std::optional<Found> found = ByteScan(viewer, search.needle).run(search, [&] { return now() >= deadline; })) {
      hit(viewer, *found);
      return true;
    }
    if (search.pos < search.limit) return progress();
  }
  while (search.pos < search.limit) {
    if (!search.backward) {
      const std::size_t end = search_chunk_end(viewer.content, search.pos, true, search.limit);
      const std::vector<std::string> lines = decoded_lines_range(viewer, search.pos, end, kScreenLineBytes);
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (line_has(lines[i], search.needle)) {
          hit(viewer, Found{search.pos + i, std::nullopt});
          return true;
        }
      search.pos = end;
    } else {
      const std::size_t start = search_chunk_end(viewer.content, search.limit, false, search.pos);
      const std::vector<std::string> lines = decoded_lines_range(viewer, start, search.limit, kScreenLineBytes);
      for (std::size_t i = lines.size(); i-- > 0;)
        if (line_has(lines[i], search.needle)) {
          hit(viewer, Found{start + i, std::nullopt});
          return true;
        }
      search.limit = start;
    }
    if (search.pos < search.limit && now() >= deadline) return progress();
  }
  // The end of the range.
  const auto [count, complete] = viewer_line_count(viewer);
  if (complete && (search.backward || search.limit >= count)) {
    // A file cut at the line cap was searched only as far as it was read.
    const auto* streamed = std::get_if<StreamedLines>(&viewer.content);
    viewer.notice = !search.backward && streamed && streamed->index->capped
                        ? tr_plural("viewer.not_found_in_first", count, {{"text", viewer.search_text}})
                        : tr("viewer.not_found", {{"text", viewer.search_text}});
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
