/*
 * A frame asks for a window of rows; the hunk that holds the top row is looked up, and hunks are
 * then walked until the window is full. For each hunk the wanted lines are read from their side
 * and turned into rows, and a changed pair of lines goes through the character diff to get its
 * marks. That diff cuts off the common start and end, runs a shortest edit search on the middles,
 * and falls back to marking the whole middles when the search gives up. Line numbers come from
 * running totals of the hunks before.
 */
#include "core/compare/compare_rows.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "core/base/utf8.h"
#include "core/compare/byte_compare.h"
#include "core/platform/regular_file.h"
#include "core/text/text_decoding.h"

namespace quendral {
namespace {

// A text as characters, each with the byte where it starts; one entry more
// holds the text's length.
struct Characters {
  std::vector<char32_t> code;
  std::vector<std::size_t> at;
};

Characters characters_of(std::string_view text) {
  Characters out;
  for (std::size_t i = 0; i < text.size();) {
    Utf8Sequence s = decode_utf8_at(text, i);
    // A byte that does not decode counts as one U+FFFD character of length 1, so the loop moves on
    // and `at` still gives the true byte offsets.
    if (s.length == 0) s = Utf8Sequence{0xFFFD, 1};
    out.code.push_back(s.code_point);
    out.at.push_back(i);
    i += s.length;
  }
  out.at.push_back(text.size());
  return out;
}

// Turns marked characters into byte ranges, joining neighbours. As a range ends where the next
// character starts, a two-byte character at byte 1 gives [1, 3) and is never split; the extra
// entry in `at` serves the last character.
ByteRanges ranges_of(const Characters& chars, const std::vector<bool>& marked) {
  ByteRanges out;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (!marked[i]) continue;
    const std::size_t begin = chars.at[i], end = chars.at[i + 1];
    if (!out.empty() && out.back().second == begin) out.back().second = end;
    else out.emplace_back(begin, end);
  }
  return out;
}

// The rounds of the shortest edit script kept for the walk back cost their
// square in memory: past this many edits the coarse answer stands.
constexpr std::ptrdiff_t kMostCharacterEdits = 1'500;

// Marks in `left_marked` and `right_marked` (covering the middles
// a[lo, lo + n) and b[lo, lo + m)) the characters of the shortest edit
// script. False when the limit or the deadline came first.
bool mark_edits(const std::vector<char32_t>& a, const std::vector<char32_t>& b, std::size_t lo, std::ptrdiff_t n,
                std::ptrdiff_t m, std::chrono::steady_clock::time_point deadline, std::vector<bool>& left_marked,
                std::vector<bool>& right_marked) {
  // Round d keeps 2d + 1 entries, so 1,500 edits keep 1,501 * 1,501, about 2.25 million, or some
  // 18 MB at 8 bytes each.
  const std::ptrdiff_t most = std::min(n + m, kMostCharacterEdits);
  // v[off + k] is the furthest x reached on diagonal k = x - y. The spare entry at each end lets
  // the loop look at k - 1 and k + 1 without bounds checks, and the zero at off + 1 starts round 0
  // at x = 0, y = 0.
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * most + 3), 0);
  const std::ptrdiff_t off = most + 1;
  std::vector<std::vector<std::ptrdiff_t>> trace;
  std::ptrdiff_t found = -1;
  for (std::ptrdiff_t d = 0; d <= most && found < 0; ++d) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Saved before the round changes `v`, so trace[d] holds what round d - 1 reached. The walk
    // back depends on this order. Diagonal k lies at index k + d of the slice.
    trace.emplace_back(v.begin() + (off - d), v.begin() + (off + d + 1));
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      // Either a character of `b` is taken from diagonal k + 1, which leaves x as it is, or one of
      // `a` from k - 1, which adds 1 to x. The one that gets further wins, and at the outer
      // diagonals there is just one to choose from.
      std::ptrdiff_t x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
      std::ptrdiff_t y = x - k;
      while (x < n && y < m && a[lo + x] == b[lo + y]) ++x, ++y;
      v[off + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  // Nothing has been marked yet at this point, so the caller can fill in its coarse answer over
  // clean vectors.
  if (found < 0) return false;
  std::ptrdiff_t x = n, y = m;
  // Walks from the end to the start, repeating for each round the choice made on the way there.
  // For "abc" against "axbc" the middles are "" and "x": round 1 ends on diagonal -1, came from
  // diagonal 0 at (0, 0), and so marks the "x" on the right.
  for (std::ptrdiff_t d = found; d > 0; --d) {
    const std::vector<std::ptrdiff_t>& round = trace[static_cast<std::size_t>(d)];
    auto at = [&](std::ptrdiff_t k) { return round[static_cast<std::size_t>(k + d)]; };
    const std::ptrdiff_t k = x - y;
    const std::ptrdiff_t prev_k = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
    // From here the equal characters that followed the edit are stepped back over, which leaves
    // the edit itself between the two positions.
    const std::ptrdiff_t prev_x = at(prev_k), prev_y = prev_x - prev_k;
    while (x > prev_x && y > prev_y) --x, --y;
    if (prev_k == k + 1) right_marked[lo + static_cast<std::size_t>(prev_y)] = true;
    else left_marked[lo + static_cast<std::size_t>(prev_x)] = true;
    x = prev_x;
    y = prev_y;
  }
  return true;
}

// The LF has to go first, or the CR before it would not be the last byte. The line end is removed
// before the cut, so a line of exactly the limit keeps all its text.
std::string shown_line(std::string_view bytes, const CompareSide& side) {
  if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  bytes = bytes.substr(0, kShownLineBytes);
  if (side.lines.kind == LineSource::Kind::Memory) return decode_utf8_or_cp1252(bytes, true);
  return side.utf8 ? decode_utf8_or_cp1252(bytes, true) : decode_utf8_or_cp1252(bytes, false);
}

}  // namespace

std::pair<ByteRanges, ByteRanges> character_diff(std::string_view left, std::string_view right,
                                                 std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const Characters a = characters_of(left), b = characters_of(right);
  const std::size_t n = a.code.size(), m = b.code.size();
  std::size_t prefix = 0;
  while (prefix < n && prefix < m && a.code[prefix] == b.code[prefix]) ++prefix;
  // The suffix may not reach into the prefix, or characters would be counted twice: "aa" against
  // "aaa" has prefix 2 and suffix 0, which leaves the third "a" as the right middle.
  std::size_t suffix = 0;
  while (suffix < n - prefix && suffix < m - prefix && a.code[n - 1 - suffix] == b.code[m - 1 - suffix]) ++suffix;
  std::vector<bool> left_marked(n, false), right_marked(m, false);
  const auto mid_n = static_cast<std::ptrdiff_t>(n - prefix - suffix);
  const auto mid_m = static_cast<std::ptrdiff_t>(m - prefix - suffix);
  if (!mark_edits(a.code, b.code, prefix, mid_n, mid_m, deadline, left_marked, right_marked)) {
    std::fill(left_marked.begin() + static_cast<std::ptrdiff_t>(prefix), left_marked.end() - static_cast<std::ptrdiff_t>(suffix), true);
    std::fill(right_marked.begin() + static_cast<std::ptrdiff_t>(prefix), right_marked.end() - static_cast<std::ptrdiff_t>(suffix), true);
    std::fill(left_marked.begin(), left_marked.begin() + static_cast<std::ptrdiff_t>(prefix), false);
  }
  return {ranges_of(a, left_marked), ranges_of(b, right_marked)};
}

std::vector<std::string> side_lines(const CompareSide& side, std::uint64_t from, std::uint64_t to) {
  to = std::min(to, side.line_count());
  std::vector<std::string> out;
  if (from >= to) return out;
  out.reserve(to - from);
  if (side.lines.kind != LineSource::Kind::File) {
    const std::string& text = side.lines.text;
    for (std::uint64_t i = from; i < to; ++i) {
      const std::uint64_t begin = std::min<std::uint64_t>(side.line_starts[i], text.size());
      // Line i ends where line i + 1 starts, so `line_starts` needs one entry more than there are
      // lines. Both ends are held to the text's size.
      const std::uint64_t end = std::min<std::uint64_t>(side.line_starts[i + 1], text.size());
      out.push_back(shown_line(std::string_view(text).substr(begin, end - begin), side));
    }
    return out;
  }
  std::optional<RegularFile> file = open_regular_file(side.lines.path.string());
  for (std::uint64_t i = from; i < to; ++i) {
    if (!file) {
      // An empty text stands in for each line that cannot be read, so that entry k still belongs
      // to line from + k.
      out.emplace_back();
      continue;
    }
    const std::uint64_t begin = side.line_starts[i];
    // The two extra bytes leave room for a CR LF, which is taken off before the line is cut to the
    // limit.
    const std::uint64_t length = std::min<std::uint64_t>(side.line_starts[i + 1] - begin, kShownLineBytes + 2);
    Result<std::string> bytes = read_bytes_at(file->fd(), begin, static_cast<std::size_t>(length));
    out.push_back(bytes ? shown_line(*bytes, side) : std::string());
  }
  return out;
}

std::vector<CompareRow> visible_rows(const TextCompare& text, CompareLayout layout, std::uint64_t top,
                                     std::uint64_t height) {
  std::vector<CompareRow> rows;
  const std::optional<std::size_t> first = hunk_index_at_row(text, layout, top);
  if (!first || height == 0) return rows;
  const std::vector<std::uint64_t>& table = row_table(text, layout);
  // The numbers of each side before the first hunk shown, as after saving.
  std::uint64_t left_base = 0, right_base = 0;
  for (std::size_t i = 0; i < *first; ++i) {
    const Hunk& h = text.hunks[i];
    // A copied hunk has the length of its source on both sides: with 3 left lines and 5 right
    // ones, copied from the left, both totals grow by 3.
    const std::uint64_t copied_len = h.copied == Copied::Left ? h.left_len : h.right_len;
    left_base += h.copied == Copied::None ? h.left_len : copied_len;
    right_base += h.copied == Copied::None ? h.right_len : copied_len;
  }
  const bool side_by_side = layout == CompareLayout::SideBySide;
  // Rows of the first hunk that lie above the window. Later hunks start at 0, which the loop
  // header sets.
  std::uint64_t offset = top - table[*first];
  for (std::size_t i = *first; i < text.hunks.size() && rows.size() < height; ++i, offset = 0) {
    const Hunk& h = text.hunks[i];
    const std::uint64_t hunk_rows = table[i + 1] - table[i];
    // Holding `offset` to the hunk's rows keeps the subtraction from wrapping when `top` lies past
    // the end; `want` is then 0.
    const std::uint64_t want = std::min<std::uint64_t>(hunk_rows - std::min(offset, hunk_rows), height - rows.size());
    auto line = [](std::uint64_t number, std::string text) { return RowLine{number, std::move(text), {}}; };
    if (!h.change || h.copied != Copied::None) {
      const bool same = !h.change;
      const bool from_left = same || h.copied == Copied::Left;
      const CompareSide& side = from_left ? text.left_side : text.right_side;
      const std::uint64_t start = (from_left ? h.left_start : h.right_start) + offset;
      std::vector<std::string> lefts = side_lines(side, start, start + want);
      // An unchanged hunk reads the right side's own lines too, as lines with equal keys need not
      // have equal bytes. A copied hunk shows the source's lines on both sides.
      std::vector<std::string> rights =
          same && side_by_side ? side_lines(text.right_side, h.right_start + offset, h.right_start + offset + want)
                               : std::vector<std::string>();
      for (std::uint64_t k = 0; k < want; ++k) {
        CompareRow row;
        row.kind = same ? RowKind::Same : RowKind::Copied;
        std::string l = k < lefts.size() ? lefts[k] : std::string();
        row.left = line(left_base + offset + k + 1, l);
        if (side_by_side) row.right = line(right_base + offset + k + 1, same && k < rights.size() ? rights[k] : l);
        rows.push_back(std::move(row));
      }
    } else {
      // Line k of each side makes pair k; only the pairs of the rows shown
      // are read (one under the other, the left rows' and the right rows'
      // pairs).
      struct Pair {
        std::optional<std::string> left, right;
        ByteRanges left_marks, right_marks;
      };
      std::map<std::uint64_t, Pair> pairs;
      // Fills pairs [lo, hi). A side with fewer lines gets no text there, and the other side's
      // line is then marked from end to end.
      auto load = [&](std::uint64_t lo, std::uint64_t hi) {
        if (lo >= hi) return;
        std::vector<std::string> ls = side_lines(text.left_side, h.left_start + lo, h.left_start + std::min(hi, h.left_len));
        std::vector<std::string> rs = side_lines(text.right_side, h.right_start + lo, h.right_start + std::min(hi, h.right_len));
        for (std::uint64_t k = lo; k < hi; ++k) {
          Pair& p = pairs[k];
          if (k < h.left_len) p.left = k - lo < ls.size() ? ls[k - lo] : std::string();
          if (k < h.right_len) p.right = k - lo < rs.size() ? rs[k - lo] : std::string();
          if (p.left && p.right) std::tie(p.left_marks, p.right_marks) = character_diff(*p.left, *p.right);
          else if (p.left) p.left_marks = {{0, p.left->size()}};
          else if (p.right) p.right_marks = {{0, p.right->size()}};
        }
      };
      if (side_by_side) {
        load(offset, offset + want);
      } else {
        // Left rows come first, then right rows, so a window can need two ranges of pairs. With 3
        // left lines, offset 1 and want 4, it loads pairs 1 and 2 for the left rows and 0 and 1
        // for the right ones. Pair 1 is loaded twice, with the same result.
        load(offset, std::min(offset + want, h.left_len));
        if (offset + want > h.left_len) load(std::max(offset, h.left_len) - h.left_len, offset + want - h.left_len);
      }
      for (std::uint64_t r = offset; r < offset + want; ++r) {
        CompareRow row;
        if (side_by_side) {
          Pair& p = pairs[r];
          row.kind = p.left && p.right ? RowKind::Changed : p.left ? RowKind::LeftOnly : RowKind::RightOnly;
          if (p.left) row.left = RowLine{left_base + r + 1, *p.left, p.left_marks};
          if (p.right) row.right = RowLine{right_base + r + 1, *p.right, p.right_marks};
        } else if (r < h.left_len) {
          Pair& p = pairs[r];
          row.kind = RowKind::LeftOnly;
          row.left = RowLine{left_base + r + 1, p.left.value_or(std::string()), p.left_marks};
        } else {
          // Right rows follow the hunk's left rows, so their line index starts again at 0 here.
          const std::uint64_t k = r - h.left_len;
          Pair& p = pairs[k];
          row.kind = RowKind::RightOnly;
          row.right = RowLine{right_base + k + 1, p.right.value_or(std::string()), p.right_marks};
        }
        rows.push_back(std::move(row));
      }
    }
    // Moves the totals past this hunk. This has to come after its rows are built, as they are
    // numbered from the totals before it.
    const std::uint64_t copied_len = h.copied == Copied::Left ? h.left_len : h.right_len;
    left_base += h.copied == Copied::None ? h.left_len : copied_len;
    right_base += h.copied == Copied::None ? h.right_len : copied_len;
  }
  return rows;
}

}  // namespace quendral
