#include "core/index/fold_name.h"

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/text/unicode_case.h"

namespace quendral {

std::string fold_name(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  std::string valid = to_valid_utf8(text);
  std::string lower = lower_case(valid);
  if (lower.size() == valid.size()) return lower;
  return ascii_lower(valid);
}

}  // namespace quendral
