/*
 * Narrows the view without copying, so the result is valid only as long as the caller's text.
 */
#include "core/base/trim.h"

namespace quendral {

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  return trim_end(text);
}

}  // namespace quendral
