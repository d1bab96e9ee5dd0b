/*
 * Sums the display columns of a line's spans, or joins their text without the styles.
 */
#include "app/term/text.h"

#include "app/term/width.h"

namespace quendral::term {

size_t Line::width() const {
  size_t w = 0;
  for (const auto& s : spans) w += display_width(s.content);
  return w;
}

std::string Line::plain() const {
  std::string out;
  for (const auto& s : spans) out += s.content;
  return out;
}

}  // namespace quendral::term
