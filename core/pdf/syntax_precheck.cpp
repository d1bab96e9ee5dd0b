/*
 * Bounds the work of parsing by weighing tokens in place, without building objects. Every keyword
 * hit starts a scan of the one object behind it, and the weights of all scans, first those after
 * "obj" and then those after "trailer", add up in one shared total. Passing the budget in either
 * pass ends the whole check.
 */
#include "core/pdf/syntax_precheck.h"

#include "core/pdf/pdf_lexer.h"

namespace quendral::pdf {

std::uint64_t object_syntax_weight(std::string_view s, std::size_t p, std::uint64_t budget) {
  std::uint64_t total = 0;
  std::uint64_t depth = 0;
  while (p < s.size() && total <= budget) {
    const auto c = static_cast<unsigned char>(s[p]);
    if (is_pdf_space(c) || c == ')' || c == '{' || c == '}') {
      ++p;
    } else if (c == '%') {
      const std::size_t start = p;
      while (p < s.size() && s[p] != '\r' && s[p] != '\n') ++p;
      if (p < s.size()) ++p;
      total += (p - start) / 120;
    } else if (c == '(') {
      const std::size_t start = p;
      p = literal_string_end(s, p);
      // Long tokens weigh more: a string spanning 250 bytes counts 1 + 250 / 120 = 3.
      total += 1 + (p - start) / 120;
      // At depth 0 this token was the whole object; inside a container the scan goes on to the
      // closing bracket of the outermost one.
      if (depth == 0) break;
    } else if (c == '<' && p + 1 < s.size() && s[p + 1] == '<') {
      ++depth;
      total += 2;
      p += 2;
    } else if (c == '<') {
      const std::size_t start = p;
      const std::size_t close = s.find('>', p + 1);
      p = close == std::string_view::npos ? s.size() : close + 1;
      total += 1 + (p - start) / 120;
      if (depth == 0) break;
    } else if (c == '>' && p + 1 < s.size() && s[p + 1] == '>') {
      p += 2;
      // Also stops at a closer without an opener, so the unsigned depth cannot wrap below zero.
      if (depth <= 1) break;
      --depth;
    } else if (c == '>') {
      ++p;
    } else if (c == '[') {
      ++depth;
      total += 5;
      ++p;
    } else if (c == ']') {
      ++p;
      if (depth <= 1) break;
      --depth;
    } else {
      const std::size_t start = p;
      ++p;
      while (p < s.size() && is_pdf_regular(static_cast<unsigned char>(s[p]))) ++p;
      total += 1 + (p - start) / 120;
      if (depth == 0) break;
    }
  }
  return total;
}

bool syntax_within_budget(std::string_view bytes, std::uint64_t budget, PdfDeadline deadline) {
  std::uint64_t total = 0;
  std::uint64_t checks = 0;
  const auto weigh_after = [&](std::string_view keyword, bool skip_end) {
    for (std::size_t at = bytes.find(keyword); at != std::string_view::npos; at = bytes.find(keyword, at + 1)) {
      // "endobj" contains the keyword too; there `at` points just behind "end".
      if (skip_end && at >= 3 && bytes.substr(at - 3, 3) == "end") continue;
      total += object_syntax_weight(bytes, at + keyword.size(), budget);
      if (total > budget) return false;
      // Reading the clock only once per 1,024 scans keeps the deadline test cheap.
      if (++checks % 1024 == 0 && std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  };
  return weigh_after("obj", true) && weigh_after("trailer", false);
}

}  // namespace quendral::pdf
