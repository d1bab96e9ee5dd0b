/*
 * Whole-number division splits the seconds into fields; the leading one is neither padded nor
 * capped, so 3599 gives "59:59" and 3600 gives "1:00:00".
 */
#include "core/base/clock_text.h"

namespace quendral {

namespace {

std::string two_digits(std::uint64_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

}  // namespace

std::string clock_text(std::uint64_t seconds) {
  if (seconds < 3600) return std::to_string(seconds / 60) + ":" + two_digits(seconds % 60);
  return std::to_string(seconds / 3600) + ":" + two_digits(seconds % 3600 / 60) + ":" + two_digits(seconds % 60);
}

}  // namespace quendral
