#include "core/compare/line_diff.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;

// A key occurring more often than this in a range is no anchor; a range
// where every common key is that frequent is tried again without the limit
// when it is small, and aligned coarsely otherwise.
constexpr std::uint32_t kMaxOccurrences = 64;
constexpr std::size_t kUnlimitedRange = 4096;
// How far past the changed middle a change may slide while compacting.
constexpr std::size_t kCompactMargin = 1024;

// A window of one side's keys with a change mark per line; index 0 is the
// window's first line. The marks have a sentinel 0 before and after.
class Side {
 public:
  Side(const LineKeys& keys, std::size_t begin, std::size_t end)
      : keys_(keys), begin_(begin), size_(end - begin), marks_(size_ + 2, 0) {}
  std::size_t size() const { return size_; }
  std::uint64_t key(std::size_t i) const { return keys_[begin_ + i]; }
  bool changed(std::ptrdiff_t i) const { return marks_[static_cast<std::size_t>(i + 1)] != 0; }
  void mark(std::size_t i, bool on) { marks_[i + 1] = on ? 1 : 0; }
  void mark_range(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) mark(i, true);
  }

 private:
  const LineKeys& keys_;
  std::size_t begin_;
  std::size_t size_;
  std::vector<std::uint8_t> marks_;
};

struct Range {
  std::size_t a_lo, a_hi, b_lo, b_hi;
};

struct Anchor {
  std::size_t a_begin = 0, a_end = 0, b_begin = 0, b_end = 0;
  std::uint32_t rarity = 0;  // the fewest occurrences in A of any of its lines
  bool found() const { return a_end > a_begin; }
};

// The histogram diff's anchor of a range: the longest run of equal lines
// among those around the rarest keys of A that B holds too.
Anchor find_anchor(const Side& a, const Side& b, const Range& r, std::uint32_t limit) {
  struct Occurrences {
    std::uint32_t count = 0;
    std::size_t last = 0;  // the latest position in A
  };
  std::unordered_map<std::uint64_t, Occurrences> histogram;
  histogram.reserve(r.a_hi - r.a_lo);
  // For each position in A, the previous position with the same key (or npos).
  std::vector<std::size_t> previous(r.a_hi - r.a_lo, SIZE_MAX);
  for (std::size_t i = r.a_lo; i < r.a_hi; ++i) {
    Occurrences& o = histogram[a.key(i)];
    if (o.count > 0) previous[i - r.a_lo] = o.last;
    ++o.count;
    o.last = i;
  }
  auto count_of = [&](std::size_t i) { return histogram.find(a.key(i))->second.count; };

  Anchor best;
  best.rarity = limit + 1;
  for (std::size_t j = r.b_lo; j < r.b_hi;) {
    std::size_t next_j = j + 1;
    const auto it = histogram.find(b.key(j));
    if (it == histogram.end() || it->second.count > limit) {
      j = next_j;
      continue;
    }
    for (std::size_t i = it->second.last; i != SIZE_MAX; i = previous[i - r.a_lo]) {
      std::uint32_t rarity = it->second.count;
      std::size_t as = i, bs = j, ae = i + 1, be = j + 1;
      while (as > r.a_lo && bs > r.b_lo && a.key(as - 1) == b.key(bs - 1)) {
        --as, --bs;
        rarity = std::min(rarity, count_of(as));
      }
      while (ae < r.a_hi && be < r.b_hi && a.key(ae) == b.key(be)) {
        rarity = std::min(rarity, count_of(ae));
        ++ae, ++be;
      }
      if (next_j < be) next_j = be;
      if (best.a_end - best.a_begin < ae - as || rarity < best.rarity) best = {as, ae, bs, be, rarity};
    }
    j = next_j;
  }
  return best;
}

// In a large range, the lines whose key occurs once on each side, paired,
// and of those the longest chain in an order both sides share. Each pair
// stands as an unchanged line and the range parts into the stretches
// between them at once: a histogram pass finds one anchor a pass over the
// whole range, and a range of many equal runs parted by small edits lost
// one run a pass, so that a file of a few hundred thousand lines ran into
// the deadline.
std::vector<std::pair<std::size_t, std::size_t>> unique_chain(const Side& a, const Side& b, const Range& r) {
  struct Seen {
    std::uint32_t in_a = 0, in_b = 0;
    std::size_t at_a = 0;
  };
  std::unordered_map<std::uint64_t, Seen> seen;
  seen.reserve(r.a_hi - r.a_lo);
  for (std::size_t i = r.a_lo; i < r.a_hi; ++i) {
    Seen& s = seen[a.key(i)];
    ++s.in_a;
    s.at_a = i;
  }
  for (std::size_t j = r.b_lo; j < r.b_hi; ++j) {
    const auto it = seen.find(b.key(j));
    if (it != seen.end()) ++it->second.in_b;
  }
  // The pairs in B's order; the longest chain rising in A's order, by
  // patience sorting.
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t j = r.b_lo; j < r.b_hi; ++j) {
    const auto it = seen.find(b.key(j));
    if (it != seen.end() && it->second.in_a == 1 && it->second.in_b == 1) pairs.emplace_back(it->second.at_a, j);
  }
  std::vector<std::size_t> tails;  // the pair ending the best chain of each length
  std::vector<std::size_t> before(pairs.size(), SIZE_MAX);
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), pairs[k].first,
                                     [&](std::size_t t, std::size_t i) { return pairs[t].first < i; });
    if (at != tails.begin()) before[k] = *(at - 1);
    if (at == tails.end())
      tails.push_back(k);
    else
      *at = k;
  }
  std::vector<std::pair<std::size_t, std::size_t>> chain;
  for (std::size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = before[k]) chain.push_back(pairs[k]);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Marks the changed lines of both windows.
void align(Side& a, Side& b, Range whole, Clock::time_point deadline) {
  std::vector<Range> work{whole};
  while (!work.empty()) {
    Range r = work.back();
    work.pop_back();
    while (r.a_lo < r.a_hi && r.b_lo < r.b_hi && a.key(r.a_lo) == b.key(r.b_lo)) ++r.a_lo, ++r.b_lo;
    while (r.a_lo < r.a_hi && r.b_lo < r.b_hi && a.key(r.a_hi - 1) == b.key(r.b_hi - 1)) --r.a_hi, --r.b_hi;
    if (r.a_lo == r.a_hi || r.b_lo == r.b_hi || Clock::now() >= deadline) {
      a.mark_range(r.a_lo, r.a_hi);
      b.mark_range(r.b_lo, r.b_hi);
      continue;
    }
    if (r.a_hi - r.a_lo > kUnlimitedRange || r.b_hi - r.b_lo > kUnlimitedRange) {
      const auto chain = unique_chain(a, b, r);
      if (!chain.empty()) {
        std::size_t ai = r.a_hi, bj = r.b_hi;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
          work.push_back({it->first + 1, ai, it->second + 1, bj});
          ai = it->first, bj = it->second;
        }
        work.push_back({r.a_lo, ai, r.b_lo, bj});
        continue;
      }
    }
    Anchor anchor = find_anchor(a, b, r, kMaxOccurrences);
    if (!anchor.found() && r.a_hi - r.a_lo <= kUnlimitedRange && r.b_hi - r.b_lo <= kUnlimitedRange)
      anchor = find_anchor(a, b, r, UINT32_MAX - 1);
    if (!anchor.found()) {
      a.mark_range(r.a_lo, r.a_hi);
      b.mark_range(r.b_lo, r.b_hi);
      continue;
    }
    work.push_back({anchor.a_end, r.a_hi, anchor.b_end, r.b_hi});
    work.push_back({r.a_lo, anchor.a_begin, r.b_lo, anchor.b_begin});
  }
}

// A group of changed lines [start, end) of one side, possibly empty: then
// the place between two unchanged lines.
struct Group {
  std::ptrdiff_t start = 0, end = 0;
};

Group first_group(const Side& s) {
  Group g;
  while (s.changed(g.end)) ++g.end;
  return g;
}

bool next_group(const Side& s, Group& g) {
  if (g.end == static_cast<std::ptrdiff_t>(s.size())) return false;
  g.start = g.end + 1;
  g.end = g.start;
  while (s.changed(g.end)) ++g.end;
  return true;
}

bool previous_group(const Side& s, Group& g) {
  if (g.start == 0) return false;
  g.end = g.start - 1;
  for (g.start = g.end; s.changed(g.start - 1); --g.start) {
  }
  return true;
}

// Moves the group one line up when the line above equals its last line.
bool slide_up(Side& s, Group& g) {
  if (g.start == 0 || s.key(static_cast<std::size_t>(g.start - 1)) != s.key(static_cast<std::size_t>(g.end - 1)))
    return false;
  s.mark(static_cast<std::size_t>(--g.start), true);
  s.mark(static_cast<std::size_t>(--g.end), false);
  while (s.changed(g.start - 1)) --g.start;
  return true;
}

bool slide_down(Side& s, Group& g) {
  if (g.end == static_cast<std::ptrdiff_t>(s.size()) ||
      s.key(static_cast<std::size_t>(g.start)) != s.key(static_cast<std::size_t>(g.end)))
    return false;
  s.mark(static_cast<std::size_t>(g.start++), false);
  s.mark(static_cast<std::size_t>(g.end++), true);
  while (s.changed(g.end)) ++g.end;
  return true;
}

// Slides each group of changes of `x` as far down as it goes, merging it
// with the groups it meets, then back up to where it ends beside a change
// of `other` if it passed one.
void compact(Side& x, Side& other) {
  Group g = first_group(x), go = first_group(other);
  for (;;) {
    if (g.end != g.start) {
      std::ptrdiff_t size = 0, earliest_end = 0, end_beside_other = -1;
      do {
        size = g.end - g.start;
        end_beside_other = -1;
        while (slide_up(x, g)) previous_group(other, go);
        earliest_end = g.end;
        if (go.end > go.start) end_beside_other = g.end;
        while (slide_down(x, g)) {
          next_group(other, go);
          if (go.end > go.start) end_beside_other = g.end;
        }
      } while (size != g.end - g.start);
      if (g.end != earliest_end && end_beside_other != -1) {
        while (go.end == go.start) {
          slide_up(x, g);
          previous_group(other, go);
        }
      }
    }
    if (!next_group(x, g)) break;
    next_group(other, go);
  }
}

class HunkList {
 public:
  void add(bool change, std::uint64_t left_start, std::uint64_t right_start, std::uint64_t left_len,
           std::uint64_t right_len) {
    if (left_len == 0 && right_len == 0) return;
    if (!hunks_.empty() && hunks_.back().change == change) {
      hunks_.back().left_len += left_len;
      hunks_.back().right_len += right_len;
      return;
    }
    hunks_.push_back(Hunk{.change = change,
                          .left_start = left_start,
                          .right_start = right_start,
                          .left_len = left_len,
                          .right_len = right_len});
  }
  std::vector<Hunk> take() {
    std::uint64_t number = 0;
    for (Hunk& h : hunks_)
      if (h.change) h.number = number++;
    return std::move(hunks_);
  }

 private:
  std::vector<Hunk> hunks_;
};

}  // namespace

std::vector<Hunk> diff_line_keys(const LineKeys& left, const LineKeys& right, Clock::duration budget) {
  const std::size_t n = left.size(), m = right.size();
  std::size_t prefix = 0;
  while (prefix < n && prefix < m && left[prefix] == right[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < n - prefix && suffix < m - prefix && left[n - 1 - suffix] == right[m - 1 - suffix]) ++suffix;
  const Clock::time_point deadline = Clock::now() + budget;

  HunkList hunks;
  if (prefix == n && prefix == m) {
    hunks.add(false, 0, 0, n, m);
    return hunks.take();
  }
  // The window holds the changed middle and a margin of equal lines on
  // either side for the changes to slide into.
  const std::size_t before = std::min(prefix, kCompactMargin), after = std::min(suffix, kCompactMargin);
  const std::size_t start = prefix - before;
  Side a(left, start, n - suffix + after), b(right, start, m - suffix + after);
  align(a, b, Range{before, n - suffix - start, before, m - suffix - start}, deadline);
  compact(a, b);
  compact(b, a);

  hunks.add(false, 0, 0, start, start);
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    std::size_t same = 0;
    while (i + same < a.size() && j + same < b.size() && !a.changed(static_cast<std::ptrdiff_t>(i + same)) &&
           !b.changed(static_cast<std::ptrdiff_t>(j + same)))
      ++same;
    hunks.add(false, start + i, start + j, same, same);
    i += same, j += same;
    std::size_t del = 0, ins = 0;
    while (i + del < a.size() && a.changed(static_cast<std::ptrdiff_t>(i + del))) ++del;
    while (j + ins < b.size() && b.changed(static_cast<std::ptrdiff_t>(j + ins))) ++ins;
    if (same == 0 && del == 0 && ins == 0) {
      // Unchanged lines left on one side only cannot pair: one change.
      del = a.size() - i;
      ins = b.size() - j;
    }
    hunks.add(true, start + i, start + j, del, ins);
    i += del, j += ins;
  }
  hunks.add(false, n - suffix + after, m - suffix + after, suffix - after, suffix - after);
  return hunks.take();
}

}  // namespace quendral
