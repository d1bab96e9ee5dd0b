#pragma once
// How much content the interpreter will work through for one content
// stream once its Form XObjects are expanded, in the weight units of
// ContentStats, so that a page whose Forms would explode is caught before
// it is read.

#include <cstdint>
#include <map>
#include <utility>

#include "core/pdf/content_stats.h"
#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

using ContentCostMemo = std::map<std::pair<ObjectId, const PdfDict*>, std::uint64_t>;

// The estimate (saturating; the largest u64 means unbounded, as for a Form
// that draws itself). A stream without statistics costs 0.
std::uint64_t content_cost(const PdfDocument& document, const std::map<ObjectId, ContentStats>& stats,
                           ContentCostMemo& memo, ObjectId stream, const PdfDict* resources, int depth);

}  // namespace quendral::pdf
