#pragma once
// Stored vectors and the sign-bit prefilter: the byte form of a vector (one
// signed byte per component and a float scale), the in-memory index of
// their sign bits with its loading and changes, the parallel scan that picks
// at most 1,000 candidates, and the exact score of a candidate.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

inline constexpr std::size_t kScanTaskRows = 65536;
inline constexpr std::size_t kMostCandidates = 1000;

// n signed bytes (each component / largest × 127, halves away from zero)
// and the largest magnitude, at least FLT_MIN, as a little-endian float.
std::string quantize_vector(std::span<const float> vector);

// Adds a row when its word count is the index's width (which the first row
// sets); a vector without components is never added.
bool sign_index_push(SignIndex& index, std::int64_t file, std::uint32_t n, std::string_view vector);
// Applies one change to the slot's index (nothing while it is empty). A
// SetFile from the queue removes the file's rows first, as one that may
// replace does.
void apply_sign_index_change(const SignIndexChange& change, std::optional<SignIndex>& index, bool from_queue);
// What every writer of `chunks` does after its change: applied at once
// after what was queued when the index is free, queued when a search holds
// it. Never waits; the caller may hold the store lock.
void submit_sign_index_change(VectorsSlot& slot, SignIndexChange change);
// Every row of `chunks` with a positive file, read over a read-only
// connection of its own.
Result<SignIndex> load_sign_index(const SearchStore& store);

struct Candidate {
  std::int64_t file = 0;
  std::uint32_t n = 0;
  bool operator==(const Candidate&) const = default;
};
// The rows that agree with the query in the most sign bits: tasks of 65,536
// rows on the work pool, each keeping its best 1,000, at most 1,000 in all,
// in no defined order. Empty when the widths differ.
std::vector<Candidate> score_vectors_parallel(const SignIndex& index, std::span<const std::uint64_t> query);
// The stored vector against the query's floats: scale / 127 × the dot
// product; 0 when the lengths do not fit.
float exact_score(std::span<const float> query, std::string_view stored);
// exact_score of each stored vector into `scores` (of the same length), the
// same figures to the bit, four rows at a time: each row's sum is still
// added up in its own order, the rows side by side.
void exact_scores(std::span<const float> query, std::span<const std::string_view> stored, std::span<float> scores);
// The cosine of two stored vectors' bytes (scales ignored); none for
// different lengths or a zero vector.
std::optional<float> int8_cosine(std::string_view a, std::string_view b);

}  // namespace quendral
