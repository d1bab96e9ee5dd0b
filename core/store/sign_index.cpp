/*
 * Packs embedding vectors into signed bytes with a trailing scale, keeps an in-memory table of
 * their sign bits, and scores vectors roughly by that table or exactly by the bytes. Row r of the
 * table is files[r], numbers[r] and the `width` words from r * width, so every edit has to keep
 * the three arrays in step. Changes enter through submit_sign_index_change, which applies them
 * under the slot's index lock or queues them when it is taken. A scan splits the rows into tasks,
 * keeps the best of each and joins them into one list of candidates.
 */
#include "core/store/sign_index.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "core/base/try.h"
#include "core/index/work_pool.h"
#include "core/base/processor_features.h"
#include "core/meaning/passages.h"
#include "core/store/vector_commit.h"

namespace quendral {
namespace {

constexpr int kLoadBusyMilliseconds = 10000;

// Carries the row number only; file and passage number are looked up once the final rows are
// known.
struct Scored {
  std::uint32_t score = 0;
  std::size_t row = 0;
};

// Closes the gaps in place and keeps the order. With files 7, 8, 7, 9 and 7 removed, row 1 moves
// to 0 and row 3 to 1, then the arrays shrink to two rows. `kept` never passes r, so no unread row
// is overwritten. The width stays set even when no row is left.
void remove_rows_of(SignIndex& index, const std::set<std::int64_t>& files) {
  std::size_t kept = 0;
  for (std::size_t r = 0; r < index.rows(); ++r) {
    if (files.count(index.files[r]) != 0) continue;
    if (kept != r) {
      index.files[kept] = index.files[r];
      index.numbers[kept] = index.numbers[r];
      std::copy_n(index.words.begin() + static_cast<std::ptrdiff_t>(r * index.width), index.width,
                  index.words.begin() + static_cast<std::ptrdiff_t>(kept * index.width));
    }
    ++kept;
  }
  index.files.resize(kept);
  index.numbers.resize(kept);
  index.words.resize(kept * index.width);
}

}  // namespace

// The result is d + 4 bytes for d components. For {0.5, -0.25} the scale is 0.5, the bytes are 127
// and -64 (from -63.5), and the four bytes of the scale follow. A NaN has no part in the scale and
// is stored as 0.
std::string quantize_vector(std::span<const float> vector) {
  float largest = 0;
  for (float x : vector)
    if (!std::isnan(x)) largest = std::max(largest, std::fabs(x));
  // The lower bound keeps a vector of zeros from dividing by zero below; its components all become
  // 0.
  const float scale = largest > FLT_MIN ? largest : FLT_MIN;
  std::string out;
  out.reserve(vector.size() + 4);
  for (float x : vector) {
    if (std::isnan(x)) {
      out.push_back(0);
      continue;
    }
    float q = x / scale;
    q = q * 127.0F;
    const float rounded = std::clamp(std::round(q), -127.0F, 127.0F);
    out.push_back(static_cast<char>(static_cast<signed char>(rounded)));
  }
  // Shifted out lowest byte first, so the stored form does not depend on the byte order of the
  // machine; stored_scale reads it back the same way.
  const auto bits = std::bit_cast<std::uint32_t>(scale);
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
  return out;
}

// Both refusals come before the first push_back, so a vector turned away leaves the three arrays
// equally long.
bool sign_index_push(SignIndex& index, std::int64_t file, std::uint32_t n, std::string_view vector) {
  const std::vector<std::uint64_t> words = vector_sign_bits(vector);
  if (words.empty()) return false;
  if (index.width == 0) index.width = words.size();
  if (words.size() != index.width) return false;
  index.files.push_back(file);
  index.numbers.push_back(n);
  index.words.insert(index.words.end(), words.begin(), words.end());
  return true;
}

void apply_sign_index_change(const SignIndexChange& change, std::optional<SignIndex>& index, bool from_queue) {
  if (change.kind == SignIndexChange::Kind::Clear) {
    index.reset();
    return;
  }
  // With no index in memory the change is dropped; load_sign_index takes its rows from the
  // database, not from past changes.
  if (!index) return;
  if (change.kind == SignIndexChange::Kind::RemoveFiles) {
    remove_rows_of(*index, std::set<std::int64_t>(change.files.begin(), change.files.end()));
    return;
  }
  // Removing first makes the change repeatable: an index that already holds the file's rows ends
  // with one row for each passage, not two.
  if (change.replace || from_queue) remove_rows_of(*index, {change.file});
  // n counts on past a vector that the push refuses, so the vectors after it keep their own
  // passage numbers.
  for (std::size_t n = 0; n < change.vectors.size(); ++n)
    sign_index_push(*index, change.file, static_cast<std::uint32_t>(n), change.vectors[n]);
}

void submit_sign_index_change(VectorsSlot& slot, SignIndexChange change) {
  // The lock is held until the function returns, so apply_vectors_change_held runs under it.
  std::unique_lock index(slot.index_lock, std::try_to_lock);
  if (!index.owns_lock()) {
    std::lock_guard queue(slot.queue_lock);
    slot.queue.push_back(std::move(change));
    return;
  }
  apply_vectors_change_held(slot, std::move(change));
}

Result<SignIndex> load_sign_index(const SearchStore& store) {
  auto connection = TRY(StoreConnection::open(store.path, StoreConnection::Mode::ReadOnly));
  connection.set_busy_timeout(kLoadBusyMilliseconds);
  auto rows = TRY(connection.prepare("SELECT file, n, vector FROM chunks WHERE file > 0"));
  SignIndex index;
  while (true) {
    const bool row = TRY(rows.step());
    if (!row) break;
    // The result is not looked at: a vector whose width differs from that of the first row taken
    // is skipped and the load goes on.
    sign_index_push(index, rows.int_at(0), static_cast<std::uint32_t>(rows.int_at(1)), rows.blob_at(2));
  }
  return index;
}

// The scores of rows [begin, end), each the bits it shares with the query
// (its width in bits less the bits in which it differs), written to
// `scores` and counted by value in `counts`. A width known when compiling
// (the common embedding widths) keeps the query in registers and unrolls
// the row.
template <std::size_t W>
[[gnu::always_inline]] inline void score_width(const std::uint64_t* words, std::size_t w, const std::uint64_t* query,
                                               std::size_t begin, std::size_t end, std::uint32_t* scores,
                                               std::uint32_t* counts) {
  // An array cannot have length 0, so the general case W == 0 gets one unused element and reads
  // the query through its pointer.
  std::uint64_t fixed[W == 0 ? 1 : W];
#pragma GCC unroll 16
  for (std::size_t i = 0; i < W; ++i) fixed[i] = query[i];
  const std::size_t width = W == 0 ? w : W;
  const auto bits = static_cast<std::uint32_t>(width * 64);
  for (std::size_t r = begin; r < end; ++r) {
    const std::uint64_t* row = words + r * width;
    std::uint32_t differ = 0;
    if constexpr (W == 0) {
      for (std::size_t i = 0; i < w; ++i) differ += static_cast<std::uint32_t>(std::popcount(row[i] ^ query[i]));
    } else {
#pragma GCC unroll 16
      for (std::size_t i = 0; i < W; ++i) differ += static_cast<std::uint32_t>(std::popcount(row[i] ^ fixed[i]));
    }
    const std::uint32_t score = bits - differ;
    scores[r - begin] = score;
    ++counts[score];
  }
}

// The rows' scores by the width of the index.
[[gnu::always_inline]] inline void score_any_width(const std::uint64_t* words, std::size_t w,
                                                   const std::uint64_t* query, std::size_t begin, std::size_t end,
                                                   std::uint32_t* scores, std::uint32_t* counts) {
  switch (w) {
    case 6: score_width<6>(words, w, query, begin, end, scores, counts); return;    // 384 components
    case 12: score_width<12>(words, w, query, begin, end, scores, counts); return;  // 768
    case 16: score_width<16>(words, w, query, begin, end, scores, counts); return;  // 1,024
    default: score_width<0>(words, w, query, begin, end, scores, counts); return;
  }
}

// Built twice: with the popcnt instruction, and without it for processors
// that lack it; the first call chooses.
__attribute__((target("popcnt"))) void score_rows_popcnt(const std::uint64_t* words, std::size_t w,
                                                         const std::uint64_t* query, std::size_t begin,
                                                         std::size_t end, std::uint32_t* scores,
                                                         std::uint32_t* counts) {
  // The scoring code has to be inlined here: only code compiled inside this function may use the
  // popcnt instruction, and a call to a shared copy would lose it.
  score_any_width(words, w, query, begin, end, scores, counts);
}

void score_rows_plain(const std::uint64_t* words, std::size_t w, const std::uint64_t* query, std::size_t begin,
                      std::size_t end, std::uint32_t* scores, std::uint32_t* counts) {
  score_any_width(words, w, query, begin, end, scores, counts);
}

void score_rows(const std::uint64_t* words, std::size_t w, const std::uint64_t* query, std::size_t begin,
                std::size_t end, std::uint32_t* scores, std::uint32_t* counts) {
  // A local static is set once even when several pool threads arrive together.
  static const bool popcnt = processor_has(ProcessorFeature::Popcnt);
  if (popcnt) score_rows_popcnt(words, w, query, begin, end, scores, counts);
  else score_rows_plain(words, w, query, begin, end, scores, counts);
}

// The best 1,000 rows of [begin, end) at most: every score is taken once
// and counted, the least score that still makes the 1,000 read off the
// counts, and the rows above it kept with as many of the rows at it as
// fill up (the first ones).
std::vector<Scored> scan_rows(const std::uint64_t* words, std::size_t w, const std::uint64_t* query,
                              std::size_t begin, std::size_t end) {
  std::vector<std::uint32_t> scores(end - begin);
  // Scores run from 0 to w * 64 inclusive, hence the extra slot: 385 for six words.
  std::vector<std::uint32_t> counts(w * 64 + 1, 0);
  score_rows(words, w, query, begin, end, scores.data(), counts.data());
  std::uint32_t least = 0;
  std::size_t above = 0;  // rows with a score over `least`
  // Walks down from the highest possible score. If 400 rows score 300, 500 score 299 and 300 score
  // 298, `above` grows to 400 and then 900, and the walk stops at `least` 298, leaving room for
  // 100 rows there. More rows than the limit means that it stops before running below 0. With
  // fewer rows, `least` stays 0 and every row is taken.
  if (end - begin > kMostCandidates) {
    least = static_cast<std::uint32_t>(w * 64);
    while (above + counts[least] < kMostCandidates) above += counts[least--];
  }
  std::size_t at_least = kMostCandidates - above;  // rows at `least` still taken
  std::vector<Scored> best;
  best.reserve(std::min(end - begin, kMostCandidates));
  for (std::size_t r = begin; r < end; ++r) {
    // `scores` is numbered from `begin`, while the row kept in Scored counts from the start of the
    // index.
    const std::uint32_t score = scores[r - begin];
    if (score > least || (score == least && at_least > 0)) {
      if (score == least) --at_least;
      best.push_back({score, r});
    }
  }
  return best;
}

std::vector<Candidate> score_vectors_parallel(const SignIndex& index, std::span<const std::uint64_t> query) {
  const std::size_t w = query.size();
  if (index.width == 0 || w != index.width) return {};
  const std::size_t rows = index.rows();
  // Rounded up: 70,000 rows make two tasks, of 65,536 and 4,464 rows; no rows make none.
  const std::size_t tasks = (rows + kScanTaskRows - 1) / kScanTaskRows;
  std::vector<std::vector<Scored>> bests(tasks);
  // Each task writes only its own element of `bests`, so no lock is needed. The joining below
  // relies on all tasks being finished when this call returns.
  run_on_work_pool(tasks, [&](std::size_t t) {
    bests[t] = scan_rows(index.words.data(), w, query.data(), t * kScanTaskRows,
                         std::min(rows, (t + 1) * kScanTaskRows));
  });
  std::vector<Scored> joined;
  for (const auto& best : bests) joined.insert(joined.end(), best.begin(), best.end());
  // A row left out by its task has 1,000 rows there that score at least as high, so the joined
  // lists are enough to pick from. nth_element moves the best to the front without sorting them.
  if (joined.size() > kMostCandidates) {
    std::nth_element(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(kMostCandidates), joined.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    joined.resize(kMostCandidates);
  }
  std::vector<Candidate> candidates;
  candidates.reserve(joined.size());
  for (const Scored& s : joined) candidates.push_back({index.files[s.row], index.numbers[s.row]});
  return candidates;
}

namespace {

float stored_scale(std::string_view stored, std::size_t d) {
  std::uint32_t bits = 0;
  // The cast to unsigned char comes first because a negative char would extend its sign over the
  // higher bytes.
  for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(stored[d + b])) << (8 * b);
  return std::bit_cast<float>(bits);
}

}  // namespace

float exact_score(std::span<const float> query, std::string_view stored) {
  const std::size_t d = query.size();
  if (d == 0 || stored.size() != d + 4) return 0;
  // Negative zero is the start that changes no sum, not even one of negative zeros. exact_scores
  // starts the same way, which its equal results depend on.
  float dot = -0.0F;
  for (std::size_t i = 0; i < d; ++i) dot += static_cast<float>(static_cast<signed char>(stored[i])) * query[i];
  // Undoes the packing: with scale 0.5, byte 127 stands for 0.5 again and byte -64 for about
  // -0.252.
  return (stored_scale(stored, d) / 127.0F) * dot;
}

void exact_scores(std::span<const float> query, std::span<const std::string_view> stored, std::span<float> scores) {
  const std::size_t d = query.size();
  // Each row's sum is a chain of additions that waits on itself: four
  // rows' chains side by side keep the processor busy.
  std::vector<std::size_t> fitting;
  // Rows of the wrong length get their 0 here; the rest are listed by number, so a group of four
  // need not be neighbours.
  for (std::size_t r = 0; r < stored.size(); ++r) {
    if (d != 0 && stored[r].size() == d + 4) fitting.push_back(r);
    else scores[r] = 0;
  }
  std::size_t at = 0;
  for (; at + 4 <= fitting.size(); at += 4) {
    const auto* a = reinterpret_cast<const signed char*>(stored[fitting[at]].data());
    const auto* b = reinterpret_cast<const signed char*>(stored[fitting[at + 1]].data());
    const auto* c = reinterpret_cast<const signed char*>(stored[fitting[at + 2]].data());
    const auto* e = reinterpret_cast<const signed char*>(stored[fitting[at + 3]].data());
    float da = -0.0F, db = -0.0F, dc = -0.0F, de = -0.0F;
    // Float addition depends on its order, so each sum must take its components one by one from
    // the first, as exact_score does; splitting a row's sum would change the last bits.
    for (std::size_t i = 0; i < d; ++i) {
      const float q = query[i];
      da += static_cast<float>(a[i]) * q;
      db += static_cast<float>(b[i]) * q;
      dc += static_cast<float>(c[i]) * q;
      de += static_cast<float>(e[i]) * q;
    }
    const float dots[4] = {da, db, dc, de};
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t r = fitting[at + k];
      scores[r] = (stored_scale(stored[r], d) / 127.0F) * dots[k];
    }
  }
  // The last one to three rows: ten fitting rows make two groups of four and two single calls.
  for (; at < fitting.size(); ++at) scores[fitting[at]] = exact_score(query, stored[fitting[at]]);
}

std::optional<float> int8_cosine(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.size() <= 4) return std::nullopt;
  std::int64_t dot = 0;
  std::int64_t na = 0;
  std::int64_t nb = 0;
  // Stops before the four scale bytes. A positive scale cancels out of a cosine, and the integer
  // sums are exact: bytes (3, 4) and (4, 3) give 24 / (5 × 5) = 0.96.
  for (std::size_t i = 0; i + 4 < a.size(); ++i) {
    const std::int64_t x = static_cast<signed char>(a[i]);
    const std::int64_t y = static_cast<signed char>(b[i]);
    dot += x * y;
    na += x * x;
    nb += y * y;
  }
  if (na == 0 || nb == 0) return std::nullopt;
  return static_cast<float>(dot) / (std::sqrt(static_cast<float>(na)) * std::sqrt(static_cast<float>(nb)));
}

}  // namespace quendral
