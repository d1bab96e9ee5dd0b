/*
 * Estimates the expanded size of a content stream by recursion over the XObjects in its resources.
 * The memo is keyed by stream and resources together, because the same Form can cost differently
 * under another caller's resources. Sums and products stop at kUnbounded instead of wrapping.
 */
#include "core/pdf/content_cost.h"

#include <algorithm>
#include <limits>

namespace quendral::pdf {
namespace {

constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > kUnbounded - b ? kUnbounded : a + b; }
std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? kUnbounded : out;
}

}  // namespace

std::uint64_t content_cost(const PdfDocument& document, const std::map<ObjectId, ContentStats>& stats,
                           ContentCostMemo& memo, ObjectId stream, const PdfDict* resources, int depth) {
  const auto own = stats.find(stream);
  if (own == stats.end()) return 0;
  const ContentStats& s = own->second;
  if (resources == nullptr || s.do_count == 0) return s.weight;
  const auto key = std::make_pair(stream, resources);
  if (auto hit = memo.find(key); hit != memo.end()) return hit->second;
  if (depth <= 0) return kUnbounded;
  memo[key] = kUnbounded;  // a Form that reaches itself costs without bound

  std::uint64_t sum = 0;
  std::uint64_t largest = 0;
  if (const PdfDict* xobjects = dict_get_dict(document, *resources, "XObject")) {
    for (const auto& [name, value] : xobjects->entries()) {
      const std::optional<StreamRef> x = stream_by_reference(document, value);
      if (!x) continue;
      std::uint64_t count = s.do_count;
      // With names known, a Form is charged for its own draws, and one that is not drawn is
      // skipped.
      if (s.names) {
        auto n = s.names->find(name);
        count = std::min(s.do_count, n == s.names->end() ? 0 : n->second);
        if (count == 0) continue;
      }
      const PdfDict* form_resources = dict_get_dict(document, x->stream->dict, "Resources");
      const std::uint64_t cost =
          content_cost(document, stats, memo, x->id, form_resources != nullptr ? form_resources : resources, depth - 1);
      // The flat 8 makes even a Form of cost 0 count. Weight 100 with two draws of a Form costing
      // 42 gives 100 + 2 * 50 = 200.
      const std::uint64_t each = add(cost, 8);
      sum = add(sum, multiply(count, each));
      largest = std::max(largest, each);
    }
  }
  // Without names, every draw is charged as the dearest entry.
  const std::uint64_t result = s.names ? add(s.weight, sum) : add(s.weight, multiply(s.do_count, largest));
  memo[key] = result;
  return result;
}

}  // namespace quendral::pdf
