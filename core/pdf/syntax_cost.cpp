/*
 * Estimates parsing cost in one pass over the characters, charging each token at its first
 * character; two flags carry all the context, so string contents are weighed like other text.
 */
#include "core/pdf/syntax_cost.h"

namespace quendral::pdf {

std::uint64_t syntax_cost(std::string_view text, bool words) {
  std::uint64_t cost = 0;
  bool at_boundary = true;
  bool after_opener = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '[':
        cost += 5;
        at_boundary = true;
        after_opener = false;
        break;
      case '<':
        // In `<<` the second bracket finds after_opener set and is free, so a dictionary costs 2
        // in all.
        if (!after_opener) cost += 2;
        at_boundary = false;
        after_opener = true;
        break;
      case '(': case '{':
        cost += 1;
        at_boundary = true;
        after_opener = false;
        break;
      case '/':
        cost += 1;
        at_boundary = true;
        after_opener = true;
        break;
      case 0: case '\t': case '\n': case '\f': case '\r': case ' ':
      case '%': case ')': case '>': case ']': case '}':
        at_boundary = true;
        after_opener = false;
        break;
      default:
        // Charged at a token's first character only: with `words` on, "/F1 12 Tf" costs 1 + 1 + 5
        // = 7.
        if (at_boundary && !after_opener) {
          const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
          cost += words && letter ? 5 : 1;
        }
        at_boundary = false;
        after_opener = false;
    }
  }
  return cost;
}

}  // namespace quendral::pdf
