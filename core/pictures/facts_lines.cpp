/*
 * Lays labelled lines out as two columns of text, finding the widest label before it writes a
 * line.
 */
#include "core/pictures/facts_lines.h"

#include <algorithm>
#include <cstddef>

namespace quendral {
namespace {

std::size_t code_points_in(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so a two-byte letter
  // counts once.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string facts_text(const std::vector<FactLine>& lines) {
  std::size_t widest = 0;
  for (const FactLine& line : lines) widest = std::max(widest, code_points_in(line.label));
  std::string out;
  for (const FactLine& line : lines) {
    out += line.label;
    out.append(widest - code_points_in(line.label) + 2, ' ');
    out += line.value;
    out += '\n';
  }
  return out;
}

}  // namespace quendral
