#include "core/index/fold_name.h"

#include "core/base/utf8.h"
#include "core/text/unicode_case.h"

namespace quendral {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string fold_name(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  std::string valid = to_valid_utf8(text);
  std::string lower = lower_case(valid);
  if (lower.size() == valid.size()) return lower;
  return ascii_lower(valid);
}

}  // namespace quendral
