/*
 * Lays out a parse error as a report: position, quoted source line, caret, message.
 */
#include "core/toml/parse_error.h"

namespace quendral::toml {

std::string ParseError::display(std::string_view text) const {
  std::string out = "TOML parse error at line " + std::to_string(line) + ", column " +
                    std::to_string(column) + "\n";
  // An offset at or past the end is clamped, so the last line is quoted.
  std::size_t start = offset < text.size() ? offset : text.size();
  while (start > 0 && text[start - 1] != '\n') --start;
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view quoted = text.substr(start, end - start);
  if (!quoted.empty() && quoted.back() == '\r') quoted.remove_suffix(1);
  std::string number = std::to_string(line);
  std::string gutter(number.size(), ' ');
  out += gutter + " |\n";
  out += number + " | " + std::string(quoted) + "\n";
  out += gutter + " | " + std::string(column > 0 ? column - 1 : 0, ' ') + "^\n";
  out += message + "\n";
  return out;
}

}  // namespace quendral::toml
