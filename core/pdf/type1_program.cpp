/*
 * Picks facts out of a font program by plain text search, without running its PostScript. The
 * clear text cut by the first function is the kind of input the second one expects; an empty text
 * there yields no encoding.
 */
#include "core/pdf/type1_program.h"

#include <charconv>

namespace quendral::pdf {

std::string type1_clear_text(std::string_view program) {
  const std::string_view head = program.substr(0, 262144);
  const std::size_t at = head.find("eexec");
  if (at == std::string_view::npos) return {};
  // Counts openers, not nesting: closing brackets take nothing off, so the limit caps the nesting
  // depth as well.
  std::size_t openers = 0;
  for (std::size_t i = 0; i < at; ++i) {
    const char c = head[i];
    if (c == '<' || c == '[' || c == '{' || c == '(') ++openers;
  }
  if (openers >= 65) return {};
  return std::string(head.substr(0, at));
}

std::optional<std::array<std::string, 256>> type1_builtin_encoding(std::string_view clear_text) {
  const std::size_t start = clear_text.find("/Encoding");
  if (start == std::string_view::npos) return std::nullopt;
  std::array<std::string, 256> names;
  bool any = false;
  // Entries: "dup <code> /<name> put", up to the "def" that ends the array.
  std::size_t p = start;
  // Nine characters skip "/Encoding" itself; without a " def" the entries may run to the end of
  // the text.
  const std::size_t end = clear_text.find(" def", start + 9);
  const std::string_view body = clear_text.substr(0, end == std::string_view::npos ? clear_text.size() : end);
  while ((p = body.find("dup ", p)) != std::string_view::npos) {
    p += 4;
    std::size_t q = p;
    while (q < body.size() && body[q] >= '0' && body[q] <= '9') ++q;
    unsigned code = 0;
    const auto [ptr, ec] = std::from_chars(body.data() + p, body.data() + q, code);
    if (ec != std::errc() || ptr == body.data() + p || code > 255) continue;
    while (q < body.size() && body[q] == ' ') ++q;
    // A code in another base, as in "dup 8#101 /A put", stops at the `#` and is passed over; p
    // already lies behind this "dup ", so the search moves on.
    if (q >= body.size() || body[q] != '/') continue;
    std::size_t n = ++q;
    while (n < body.size() && body[n] != ' ' && body[n] != '\n' && body[n] != '\r' && body[n] != '\t' && body[n] != '/')
      ++n;
    if (body.substr(n).substr(0, 4) != " put" && body.substr(n).substr(0, 4) != "\nput") continue;
    // A code given twice keeps the later name.
    names[code] = std::string(body.substr(q, n - q));
    any = true;
    p = n;
  }
  if (!any) return std::nullopt;
  return names;
}

}  // namespace quendral::pdf
