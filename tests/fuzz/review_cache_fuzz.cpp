// Fuzzes the reading of a cached game review: any text is a complete review
// or none, and a review read back writes the same review again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/engine/review_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto review = quendral::read_review_json(text);
  if (!review || review->error) return 0;
  const auto again = quendral::read_review_json(quendral::review_json(*review));
  if (!again || again->plies != review->plies || again->start != review->start ||
      again->start_mate != review->start_mate || again->total != review->total ||
      again->done != review->done || again->engine != review->engine)
    std::abort();
  return 0;
}
