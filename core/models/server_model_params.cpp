/*
 * Turns a size such as "567M" into billions: the text is trimmed and lowered, its last letter
 * picks the unit, and the rest must be one whole number above 0.
 */
#include "core/models/server_model_params.h"

#include <charconv>
#include <string>
#include <system_error>

#include "core/text/unicode_case.h"
#include "core/text/white_space.h"

namespace quendral {

std::optional<double> parse_parameter_size(std::string_view text) {
  const std::string lowered = lower_case(trim_white_space(text));
  if (lowered.empty()) return std::nullopt;
  const char unit = lowered.back();
  if (unit != 'b' && unit != 'm') return std::nullopt;
  const std::string_view number(lowered.data(), lowered.size() - 1);
  if (number.empty() || number.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Written as !(value > 0) so that NaN, which from_chars accepts, is refused too.
  if (ec != std::errc() || end != number.data() + number.size() || !(value > 0)) return std::nullopt;
  return unit == 'b' ? value : value * 0.001;
}

}  // namespace quendral
